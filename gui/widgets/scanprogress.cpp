/*
 * Reports scan progress at a limited rate. Each text goes to the sink, and together with the
 * folder and file counts it goes into the memo of the progress window, Form2. Updates come at most
 * once every kIntervalMs unless the update is forced. begin borrows Form2 by moving it under the
 * scanning window and making its cancel action call stop. end forces a last update, clears the
 * cancel action and gives Form2 back to its former parent, so every begin needs a matching end.
 */
#include "gui/widgets/scanprogress.h"

#include "core/settings/lang.h"
#include "gui/widgets/progresswindow.h"

#include <QPlainTextEdit>
#include <QProgressBar>

namespace {

constexpr qint64 kIntervalMs = 100;

} // namespace

void ScanProgressView::begin(QWidget* owner, std::function<void()> stop)
{
    m_active = true;
    m_text.clear();
    m_shownText.clear();
    m_folders = 0;
    m_files = 0;
    m_clock.start();
    if (!Form2)
        return;
    // Owned by the scanning window while the scan runs, so that a modal
    // window's scan can still be stopped from it.
    m_formerOwner = Form2->parentWidget();
    Form2->setParent(owner, Form2->windowFlags());
    Form2->ClearAll();
    Form2->PB0->setRange(0, 0); // no end known: the bar shows that work goes on
    Form2->SetCancelAction(std::move(stop));
    if (owner)
        Form2->move(owner->geometry().center() - Form2->rect().center());
    Form2->show();
    Form2->raise();
}

void ScanProgressView::text(const QString& text, bool stage)
{
    m_text = text;
    // Outside a scan each text reaches the sink at once, without the rate limit.
    if (!m_active) {
        m_sink(text);
        return;
    }
    show(stage);
}

void ScanProgressView::counts(int64_t folders, int64_t files)
{
    m_folders = folders;
    m_files = files;
    if (m_active)
        show(false);
}

void ScanProgressView::end()
{
    if (!m_active)
        return;
    show(true);
    m_active = false;
    if (!Form2)
        return;
    Form2->SetCancelAction({});
    Form2->Stop();
    Form2->PB0->setRange(0, 100);
    Form2->setParent(m_formerOwner, Form2->windowFlags());
}

void ScanProgressView::show(bool force)
{
    // Forced calls skip the wait. These are stage texts and the final update from end. Other calls
    // within 100 ms of the last shown update are dropped, though their text and counts are still
    // kept for the next update.
    if (!force && m_clock.elapsed() < kIntervalMs)
        return;
    m_clock.restart();
    // The sink hears a text only when it has changed, so a counts-only update does not send the
    // same path again.
    if (m_text != m_shownText) {
        m_shownText = m_text;
        m_sink(m_text);
    }
    if (Form2 && Form2->isVisible())
        Form2->Memo->setPlainText(QString::fromStdString(LP_Format(2004, {m_folders, m_files})) +
                                  QLatin1Char('\n') + m_text);
}
