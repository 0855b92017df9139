// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The whole job at a glance: one row of small pictures of a job's sheets under a window's
// preview, the first sheet at the reading end (the right in Arabic); a click or the arrow keys
// choose the sheet the preview shows. It is hidden while the job has one sheet or none.
//
// The pictures are made on a thread of their own, in order, from the sheet sequence the window
// hands over at low resolution, so a job of two hundred sheets never holds the window up; each
// appears as it is done. Handing over a new sequence (after every edit) cancels the run before:
// it stops after the sheet it is making, and nothing it made after the hand-over is shown.
#include "core/output/printing.h"

#include <QListWidget>

#include <memory>
#include <vector>

namespace vantorel {

class SheetStrip : public QListWidget
{
    Q_OBJECT
public:
    // The longest side of a picture, in pixels at scale 1; the row is this tall plus its
    // scroll bar, so the windows' minimum heights grow by little.
    static constexpr int PICTURE_PX = 52;

    explicit SheetStrip(QWidget* parent = nullptr);
    ~SheetStrip() override;   // cancels and waits for the run in progress

    // The resolution at which a sheet of this size comes out about twice PICTURE_PX on its
    // longest side (sharp on a screen at 150 % and more), at least 1 DPI.
    static int picture_dpi(double width_cm, double height_cm);

    // Shows `count` places and, from two on, starts making their pictures from `sheets`, called on
    // the strip's own thread, so it must touch no widget. A sheet it gives as a null image (one
    // that could not be made) keeps an empty place; an exception ends the run there.
    void show_sheets(int count, ImageProducer sheets);
    void clear_sheets();
    // Marks the sheet the preview shows, without choosing it again.
    void set_current(int index);
    // While the strip is shown, its row (and `spacing` above it) comes out of `preview`'s least
    // height, so the window's minimum is the same with the strip as without: it must still fit
    // a laptop's screen. The strip gives way, the preview keeps the room it has.
    void take_room_from(QWidget* preview, int spacing);

    // Whether pictures of the sequence handed over last are still to come.
    bool making() const { return pictures_pending; }

signals:
    void sheetChosen(int index);
    // Every picture of the sequence handed over last has been made (or the run ended early).
    void picturesDone();

private:
    struct Run;
    void _cancel_run();
    void _take_picture(int generation, int index, const QImage& picture);
    void _show_row(bool shown);

    std::shared_ptr<Run> run;                  // the one whose pictures may show
    std::vector<std::shared_ptr<Run>> retired; // cancelled, still ending
    int generation = 0;
    bool pictures_pending = false;   // until the last run's end reaches this thread
    QWidget* room_from = nullptr;
    int room_from_height = 0;        // its own least height
    int room_spacing = 0;
};

}  // namespace vantorel
