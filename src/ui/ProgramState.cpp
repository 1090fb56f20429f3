/*
 * Defines the program's globals and resets them; assigning a fresh device record also gives up its
 * share of the device object.
 */
#include "ProgramState.h"

#include "Application.h"
#include "HidDevice.h"

TUSBDataRecord TUSBData;
TSettingsBlock SettingsBlock;
uint8_t AnswerReceived = 0;
uint32_t OutReportLength = 0;
uint32_t BytesWritten = 0;
uint8_t DebugMode = 0;

void ResetProgramState() {
    TUSBData = TUSBDataRecord{};
    SettingsBlock = TSettingsBlock{};
    AnswerReceived = 0;
    OutReportLength = 0;
    BytesWritten = 0;
    DebugMode = 0;
    Application::setTerminated(false);
}
