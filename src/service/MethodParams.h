#pragma once
// The parameters of the service's methods read from JSON, each refusal in Russian: nothing is
// sent to a module for a request that fails here.
#include "Calibration.h"
#include "SettingsFields.h"
#include "UnitValues.h"

#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace service {

// `changes`: korlctl set's keys with JSON values ({"relay": true, "address": 12, "wake-relay":
// false, "run": "00:30:00"}). False with *error when a key is unknown or a value refused.
bool settingsChanges(const QJsonValue& changes, SettingsValues* values, QString* error);

// module.apply's `values`: the absolute path of a values file as korlctl's --values takes
// (UnitValues.h), read and checked whole by the operations layer. A relative path would be the
// service's, not the client's, and what is not a regular file (standard input, a FIFO) would
// stall every client: both are refused. False with *error, naming the file.
bool unitValuesParam(const QJsonValue& value, std::shared_ptr<UnitValues>* units, QString* error);

// module.calibrate: "coef", or "reference" (mA), or "shuntCurrentMax"/"shuntResistance".
bool calibrationRequest(const QJsonObject& params, ops::CalibrationRequest* request,
                        QString* error);

// module.exchange's report: an array of bytes or a hex string, report ID 0 first, at most 65
// bytes. *command and *payload are what follows the report ID.
bool rawReport(const QJsonValue& value, uint8_t* command, std::vector<uint8_t>* payload,
               QString* error);

} // namespace service
