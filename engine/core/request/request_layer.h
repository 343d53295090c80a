// Makes GHttpRequest the application's request object: every request a
// host runs (GThread::RunRequest) and every thread's request without
// control block, keeps the sessions of its requests (SessionManager) and
// takes the timed expressions of the requests.
// Called once at start-up, before requests come.
#pragma once

void InstallRequestLayer();
