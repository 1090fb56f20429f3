/*
 * Turns a status report into JSON in two sizes. watchJson() makes the short record of one reading,
 * and statusJson() extends that same record with settings and calibration, so a reading added to
 * watchJson() shows up in both.
 */
#include "StatusJson.h"

#include "IsoTimeText.h"
#include "ModuleJson.h"
#include "SettingsJson.h"
#include "ShortestFloat.h"

namespace schema {

QJsonObject statusJson(const ops::ModuleEntry& e, const TStatusReport& r) {
    QJsonObject o = watchJson(e, QDateTime(), r);
    // The null time passed above was only a filler for watchJson(); without this removal a full
    // status would carry a meaningless "time".
    o.remove(QStringLiteral("time"));
    const QJsonObject groups = settingsJson(r);
    for (auto it = groups.begin(); it != groups.end(); ++it)
        o.insert(it.key(), it.value());
    o.insert(QStringLiteral("calibration"),
             QJsonObject{{QStringLiteral("coef"), r.CurrentCoef},
                         {QStringLiteral("shuntCurrentMax"), shortestDouble(r.ShuntCurrentMax)},
                         {QStringLiteral("shuntResistance"), shortestDouble(r.ShuntResistance)}});
    return o;
}

// A state is true only when the report holds exactly 1; any other number reads as false. The
// states sit in an object of their own, which keeps "relay" and "out24v" here apart from the
// settings of the same names.
QJsonObject watchJson(const ops::ModuleEntry& e, const QDateTime& time, const TStatusReport& r) {
    return withModuleKeys(e, {{QStringLiteral("time"), isoTimeText(time)},
                              {QStringLiteral("voltage"), r.Voltage},
                              {QStringLiteral("supplyVoltage"), r.SupplyVoltage},
                              {QStringLiteral("current"), r.Current},
                              {QStringLiteral("counter"), r.PortCounter},
                              {QStringLiteral("states"),
                               QJsonObject{{QStringLiteral("lamp"), r.LampState == 1},
                                           {QStringLiteral("input1"), r.Input1State == 1},
                                           {QStringLiteral("input2"), r.Input2State == 1},
                                           {QStringLiteral("usb"), r.UsbState == 1},
                                           {QStringLiteral("relay"), r.RelayState == 1},
                                           {QStringLiteral("out24v"), r.Out24VState == 1}}}});
}

} // namespace schema
