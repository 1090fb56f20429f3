#pragma once
// --address-from and --values: the values each unit gets of its own, for profile apply and
// station.
#include "CommandLine.h"
#include "Korlctl.h"
#include "OpsNames.h"
#include "UnitValues.h"

#include <QJsonObject>

#include <memory>

namespace korlctl {

// The per-unit values the command line asks for, or null in *units when it asks for none. A bad
// first address or values file is refused here, before any module is touched: returns the exit
// code after reporting why, else ExitDone.
int unitValuesOf(const CommandLine& cl, KorlctlContext& context,
                 std::shared_ptr<UnitValues>* units);

// "address=10, speed=9600" (set keys) for tables and records.
QString unitValuesText(const SettingsValues& values);

} // namespace korlctl
