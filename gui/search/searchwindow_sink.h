// Where the search window's engine run puts its rows and asks for events:
// the rows go to the result list, which shows them each time events run, so
// they stream in while the search goes on.
#pragma once

#include "core/search/results.h"
#include "gui/search/searchwindow.h"

#include <QElapsedTimer>

class Tasform::Sink : public SearchResults
{
public:
    explicit Sink(Tasform& window) : m_window(window) {}

    void addHit(const SearchHit& hit) override;
    void status(std::string_view text) override;
    void processEvents() override;
    bool prepareRequest(SearchRequest& request) override;
    void restartClock()
    {
        m_clock.start();
        m_shown.invalidate();
    }

private:
    Tasform& m_window;
    // Events also run inside a big image, every tenth of a second, so the
    // list grows and Stop is seen at the next folder.
    QElapsedTimer m_clock;
    QElapsedTimer m_shown; // since rows last joined the list
};
