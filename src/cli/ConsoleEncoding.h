#pragma once
// Makes the console show the UTF-8 that korlctl writes. One implementation per OS.
void prepareConsoleEncoding();
// From here on standard output takes bytes as they are, for output whose line ends are part of
// its format (CSV's CRLF): Windows' text mode would turn each CRLF into CR CR LF.
void keepStandardOutputBytes();
