#pragma once

#include <QString>
#include <QtGlobal>

class QProcess;

namespace mirdavel::platform {

// What differs per system in starting and ending a tool. One source file per
// system defines these: process_runner_posix.cpp or process_runner_windows.cpp.

// Set up before the start: on Windows the tool gets no console window and
// starts suspended until it has joined the job object; elsewhere it leads
// a process group of its own (and on Linux dies with the thread that
// started it).
void prepare_tool_start(QProcess &process);

// Called once the tool has started: on Windows it joins the job object and
// resumes; nothing elsewhere.
void tool_started(qint64 pid);

// Ends one running tool at once: its process group (its process on
// Windows). Async-signal-safe.
void kill_tool(qint64 id);

// Ends every tool in the program's job object at once (Windows); nothing
// elsewhere, where each tool is ended through its process group.
// Async-signal-safe.
void kill_tool_job();

// The system's own description of an error code.
QString system_error_description(int code);

} // namespace mirdavel::platform
