// The import window (File › Import catalogue...): a catalogue of another
// cataloguer is read once to show what it will make (the images, their
// folders, files and descriptions, what is left out and why), then imported
// into a category of the Images folder. Reading runs beside the window, which
// stays responsive and can stop it; nothing is made unless the whole file
// was read.
#pragma once

#include "core/import/import.h"

#include <QDialog>
#include <atomic>
#include <memory>
#include <thread>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;

class ImportDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ImportDialog(QWidget* parent);
    ~ImportDialog() override;

    // Reads the chosen file without writing (the list shows what would be
    // made); Import is offered when it could be read.
    void preview();
    // Imports the chosen file; the made images' files are in report().
    void import();
    bool running() const { return m_thread != nullptr; }
    const ImportReport& report() const { return m_report; }

    QLineEdit* File;
    QPushButton* Browse;
    QLineEdit* Category;
    QPushButton* Preview;
    QTreeWidget* Images;
    QLabel* Status;
    QProgressBar* Progress;
    QPushButton* Import;
    QPushButton* Stop;
    QPushButton* Close;

signals:
    // An import made images (report() tells which).
    void imported();

protected:
    void reject() override;

private:
    void chooseFile();
    void start(bool dryRun);
    void poll();
    void finished();
    void showReport();
    void setBusy(bool busy);

    std::unique_ptr<std::thread> m_thread;
    std::atomic<bool> m_done{false};
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_read{0};
    std::atomic<uint64_t> m_total{0};
    bool m_dryRun = true;
    ImportReport m_report;
    ImportReport m_result; // written by the reading thread until m_done
    QTimer* m_poll;
};
