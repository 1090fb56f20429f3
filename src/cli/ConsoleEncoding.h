#pragma once
// Makes the console show the UTF-8 that korlctl writes. One implementation per OS.
void prepareConsoleEncoding();
