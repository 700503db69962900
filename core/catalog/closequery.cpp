// The close query over the loaded images and the unloading at the end.
#include "base/globals.h"
#include "base/logs.h"
#include "base/ui.h"
#include "core/catalog/registry.h"
#include "core/settings/lang.h"
#include "core/settings/settings.h"

bool CloseQueryImages()
{
    // When no loaded slot is modified, closing goes ahead with no prompt and no progress.
    int64_t modified = 0;
    for (const VirtualPanel& slot : Slots)
        if (slot.Loaded && slot.Modified)
            ++modified;
    if (modified == 0)
        return true;

    Ui& u = ui();
    u.progressClear();
    u.progressRange(0, modified);
    u.progressShow(true);
    // Every early return must hide the progress again, so they share this lambda.
    auto hideProgress = [&u] {
        u.progressShow(false);
        u.progressClear();
    };

    bool haveAnswerForAll = false;
    UiAnswer answerForAll = UiAnswer::No;
    int64_t done = 0;
    for (int32_t i = 0; i < SLOT_COUNT; ++i) {
        VirtualPanel& slot = Slots[i];
        if (!slot.Loaded || !slot.Modified)
            continue;
        u.progressText(LP_Format(3112, {slot.ImageFile}));

        // Read for each image: 1 saves every image, 2 saves none, and an unattended close answers
        // Yes unless the setting is 2. Any other setting leaves the question to the user.
        const int32_t onExit = ConfReadInt("OnExit/Changes", 0);
        if (onExit == 1 || onExit == 2 || ClosingUnattended) {
            haveAnswerForAll = true;
            answerForAll = onExit == 2 ? UiAnswer::No : UiAnswer::Yes;
        }

        UiAnswer answer = answerForAll;
        if (!haveAnswerForAll) {
            UiQuestion q;
            q.title = LP_String(3114);
            q.text = LP_Format(3116, {slot.Title}) + "\n" + LP_Format(3117, {slot.ImageFile});
            q.forAllEnabled = true;
            q.forAllChecked = false;
            const UiReply reply = u.ask(q);
            answer = reply.answer;
            // A for-all tick on a dialog that was closed is not remembered, so the next image asks
            // again.
            if (reply.forAll && answer != UiAnswer::Closed) {
                haveAnswerForAll = true;
                answerForAll = answer;
            }
        }

        // Cancel stops the close at once; images already saved stay saved, and the rest stay
        // loaded and modified.
        if (answer == UiAnswer::Cancel) {
            hideProgress();
            return false;
        }
        if (answer == UiAnswer::Yes) {
            u.progressText(LP_String(3115));
            if (SaveFSI(i) != SAVEFSI_OK) {
                // Nobody can answer a signal's close, and staying would only
                // end in a kill: the others are still saved, and the program
                // ends with status 1.
                if (ClosingUnattended) {
                    LogLine("[ERROR] Close query: \"" + slot.ImageFile + "\" not saved");
                    ExitStatus = 1;
                    // The unsaved image still counts as done, so the progress reaches its total
                    // and the loop goes on to the remaining images.
                    u.progressPosition(++done);
                    continue;
                }
                // The failure was reported; keep running so the image is not lost.
                LogLine("[ERROR] Close query: \"" + slot.ImageFile + "\" not saved, exit stopped");
                hideProgress();
                return false;
            }
        }
        u.progressPosition(++done);
        u.processEvents();
    }
    hideProgress();
    // Every modified image was saved, deliberately skipped or, when unattended, marked in
    // ExitStatus.
    return true;
}

void UnloadAllSlots()
{
    // After an exit caused by an exception, the slots are left as they are.
    if (ExitAfterException)
        return;
    for (int32_t i = 0; i < SLOT_COUNT; ++i)
        UnloadSlot(i);
}
