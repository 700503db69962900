#include "base/failure.h"

#include "base/logs.h"
#include "base/stats.h"

std::string ReportException(std::string_view message)
{
    if (RunLog.Buffered && !RunLog.FileOpen)
        RunLog.FileName = LogFileName("Exception");

    std::string line = "[EXCEPTION] ";
    line += message;
    LogWrite(RunLog, line);
    LogFlush(RunLog, false, true);
    // From now on every flush writes the buffer, so the rest of the run
    // reaches the same report when the log is finished.
    RunLog.AutoWrite = true;

    Statistics& stats = statistics();
    stats.add("EXPT", 1);
    std::string history = stats.getText("EXPT.LOG", {});
    history += FormatTimeStamp(RunLog.DateFormat);
    history += ' ';
    history += message;
    history += '\n';
    stats.setText("EXPT.LOG", history);

    return RunLog.FileName;
}

void ReportFatalStop()
{
    LogWrite(RunLog, "[FATAL ERROR] Kodal system files corrupted!");
    LogFlush(RunLog, true, true);
}
