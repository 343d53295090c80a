// The start-up of script blocks: registers the JScript engine (each heap
// capped at 64 MB) and gives requests their script object (GScriptRequest).
// Hosts call it once, before the first request.
#pragma once

void InstallScriptHost();
