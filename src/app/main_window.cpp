#include "app/main_window.h"

#include "tools/real_runner.h"

#include <QCloseEvent>

#include <cstdio>
#include <cstdlib>

namespace mirdavel::app {

MainWindow::MainWindow(std::function<void(int)> exit_process)
    : m_exit_process(exit_process ? std::move(exit_process) : [](int code) { exit_process_now(code); })
{
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    // No tool outlives the window, and none leaves a piece cut part-way.
    tools::end_all_runs_now();
    m_exit_process(0);
}

void exit_process_now(int code)
{
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace mirdavel::app
