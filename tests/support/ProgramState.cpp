/*
 * Replaces the global records whole with freshly initialised ones, so no field carries over
 * between test cases.
 */
#include "ProgramState.h"

#include "Application.h"
#include "Exchange.h"
#include "PayloadBlocks.h"
#include "UsbData.h"

void ResetProgramState() {
    TUSBData = TUSBDataRecord{};
    SettingsBlock = TSettingsBlock{};
    AnswerReceived = 0;
    OutReportLength = 0;
    BytesWritten = 0;
    DebugMode = 0;
    Application::setTerminated(false);
}
