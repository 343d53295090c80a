// kestro-reg: the registry editor of a Kestro machine, over the registry
// store (see platform/registry/registry_store.h).
//
//   kestro-reg [--config FILE] [--state FILE] COMMAND ARGUMENTS
//
// Commands: get, set, delete, enum, export, import, watch, scramble (see
// kUsage). Keys are written as in .reg files, for example
// "HKLM\SOFTWARE\Tuvik Software\Kestro"; "@" names the default value. Text on the command line, standard
// input and output is UTF-8.
//
// Secrets stay as they are stored: a value holding "&[...]" is printed
// scrambled, and no command unscrambles. `scramble` reads a secret from
// standard input (never from the command line, where other users could see
// it) and prints the form to store.
#pragma once

#include <cstdio>

// Runs one command; returns the exit code (0 done, 1 failed, 2 bad usage).
int RunRegistryTool(int argc, const char* const* argv, FILE* in, FILE* out, FILE* err);
