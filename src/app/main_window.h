#pragma once

#include <QWidget>

#include <functional>

namespace mirdavel::app {

// The top-level window. Closing it ends the running tools (their unfinished
// pieces removed), then the process at once with exit code 0: no question,
// no waiting for a running job or its threads.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(std::function<void(int)> exit_process = {});

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::function<void(int)> m_exit_process;
};

// Flushes standard streams and ends the process without running
// destructors, so worker threads cannot hold it up.
[[noreturn]] void exit_process_now(int code);

} // namespace mirdavel::app
