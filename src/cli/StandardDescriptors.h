#pragma once
// Call first thing in main, before anything opens a file: a program started with standard input,
// output or error closed would otherwise get one of its own files (a lock, a record) as that
// descriptor, and what it prints would land in that file. Each closed one is opened on the null
// device; the result says which were closed, so that output meant for them is not taken for
// written. One implementation per OS.
struct ClosedStandardDescriptors {
    bool input = false;
    bool output = false;
    bool error = false;
};
ClosedStandardDescriptors openStandardDescriptors();
