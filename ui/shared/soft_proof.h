// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The soft proof beside a preview: the design as the chosen printer's output profile will print
// it, shown on the (sRGB) screen, with the colours the printer cannot reach optionally marked.
// Sublimation inks move colours a long way; the operator sees that before paper and a blank are
// spent. Only the preview changes: prints and saved files never pass through a proof.
#include "core/image/colour.h"

#include <QCheckBox>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <future>
#include <vector>

namespace vantorel {

class PrinterChoice;

// Shows preview images through a proof transform. Converting a preview of a megapixel takes
// tens of milliseconds (55 ms here for 1024 x 1024), too long for the window's thread on every change of a drag or a
// setting, so large images go to a thread of this runner's own: the plain image is shown at
// once and its proofed copy replaces it when ready. Only the newest request is shown; one
// asked for while a conversion runs waits for it to end, and any older one waiting is dropped.
class ProofRunner : public QObject
{
    Q_OBJECT
public:
    using Show = std::function<void(const QImage&)>;
    // Images up to this many pixels are converted on the spot, and the preview then never shows
    // the plain colours in between: 256 x 256 took 2 to 3 ms with the gamut check on this loaded
    // machine, 512 x 512 already 7 to 17 ms.
    static constexpr qsizetype INLINE_PIXELS = 256 * 256;

    explicit ProofRunner(QObject* parent = nullptr);
    ~ProofRunner() override;   // waits for a conversion still running

    // Hands `show` the image to display: `image` itself when there is no proof, its proofed
    // copy when it is small, else `image` now and the proofed copy later (on this thread).
    void request(const QImage& image, std::shared_ptr<const ColourTransform> proof, Show show);
    // A conversion is running or waiting.
    bool busy() const { return worker_.valid() || waiting_.has_value(); }

signals:
    // A proofed copy made off this thread has been shown.
    void proofShown();

private:
    struct Job
    {
        QImage image;
        std::shared_ptr<const ColourTransform> proof;
        Show show;
        unsigned generation = 0;
    };
    struct Outcome
    {
        QImage proofed;
        std::exception_ptr error;
        std::atomic<bool> done{false};
    };
    void start(Job job);
    void poll();

    unsigned generation_ = 0;   // of the newest request; older results are dropped
    std::future<void> worker_;   // on a lasting thread (core/base/lasting_thread.h)
    std::shared_ptr<Outcome> outcome_;
    std::optional<Job> running_;
    std::optional<Job> waiting_;
    QTimer poll_timer_;
};

// The toggle "معاينة ألوان الطباعة" with its second check box for the out-of-gamut marks. It
// follows the window's printer list: without a profile for the chosen printer (or with one that
// can no longer be read) it is disabled and its tooltip says why.
class SoftProofToggle : public QWidget
{
    Q_OBJECT
public:
    explicit SoftProofToggle(QWidget* parent = nullptr);

    // The printer list whose choice the proof follows; built after the preview in some windows.
    void follow(PrinterChoice* printers);

    // The proof for a design whose colours are described by source_icc (sRGB when empty), or
    // nothing when the toggle is off or unavailable. Made once per source profile and shared.
    std::shared_ptr<const ColourTransform> transform(const QByteArray& source_icc = {}) const;
    bool available() const { return proof_check->isEnabled(); }
    // Reads the chosen printer's profile again (the maintenance window may have changed it),
    // enables the boxes accordingly and forgets the transforms made for the previous state. Runs
    // by itself on every change of the boxes or of the printer chosen.
    void refresh();

    QCheckBox* proof_check = nullptr;
    QCheckBox* gamut_check = nullptr;

signals:
    // What transform() returns may have changed: the toggle, the marks or the printer.
    void proofChanged();

private:
    void update_enabled();

    QPointer<PrinterChoice> printers_;
    QString profile_path_;   // empty: the printer has no usable profile
    RenderingIntent intent_ = RenderingIntent::Perceptual;
    mutable std::vector<std::pair<QByteArray, std::shared_ptr<const ColourTransform>>> made_;
};

}  // namespace vantorel
