// Installs the expression log of the engine's requests: timing is on for a
// thread tracing expression times while the application keeps the log, and
// each timing is queued in the thread's request (GHttpRequest::LogExpression).
#pragma once

void InstallRequestExpressionLog();
