// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/shared/soft_proof.h"

#include "core/base/lasting_thread.h"
#include "core/store/printer_settings.h"
#include "ui/shared/printer_choice.h"

#include <QFileInfo>
#include <QHBoxLayout>

#include <exception>
#include <utility>

namespace vantorel {

ProofRunner::ProofRunner(QObject* parent) : QObject(parent)
{
    poll_timer_.setInterval(10);
    connect(&poll_timer_, &QTimer::timeout, this, &ProofRunner::poll);
}

ProofRunner::~ProofRunner()
{
    if (worker_.valid())
        worker_.wait();
}

void ProofRunner::request(const QImage& image, std::shared_ptr<const ColourTransform> proof, Show show)
{
    ++generation_;
    waiting_.reset();
    if (!proof || image.isNull()) {
        show(image);
        return;
    }
    if (qsizetype(image.width()) * image.height() <= INLINE_PIXELS) {
        QImage proofed;
        try {
            proofed = proof->applied(image);
        } catch (const std::exception&) {
            proofed = image;   // as a failed conversion on the thread: the plain image stays
        }
        show(proofed);
        return;
    }
    show(image);
    Job job{image, std::move(proof), std::move(show), generation_};
    if (worker_.valid())
        waiting_ = std::move(job);
    else
        start(std::move(job));
}

void ProofRunner::start(Job job)
{
    outcome_ = std::make_shared<Outcome>();
    // The thread holds references of its own and touches nothing of the runner's, whose
    // members the window's thread keeps changing; the runner's destructor waits for it.
    worker_ = start_on_lasting_thread([outcome = outcome_, image = job.image, proof = job.proof] {
        try {
            outcome->proofed = proof->applied(image);
        } catch (...) {
            outcome->error = std::current_exception();
        }
        outcome->done = true;
    });
    running_ = std::move(job);
    poll_timer_.start();
}

void ProofRunner::poll()
{
    if (!outcome_ || !outcome_->done)
        return;
    worker_.wait();
    worker_ = {};
    const std::shared_ptr<Outcome> outcome = std::exchange(outcome_, nullptr);
    Job finished = std::move(*running_);
    running_.reset();
    // A failed conversion (short of memory) leaves the plain image shown: the proof is a view,
    // never what prints, and the next change tries again.
    if (finished.generation == generation_ && !outcome->error) {
        finished.show(outcome->proofed);
        emit proofShown();
    }
    if (waiting_) {
        Job next = std::move(*waiting_);
        waiting_.reset();
        start(std::move(next));
    } else {
        poll_timer_.stop();
    }
}

// ---------------------------------------------------------------------------------------------

SoftProofToggle::SoftProofToggle(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    proof_check = new QCheckBox("معاينة ألوان الطباعة", this);
    proof_check->setObjectName("softProofCheck");
    row->addWidget(proof_check);
    gamut_check = new QCheckBox("تمييز ما لا تبلغه الطابعة", this);
    gamut_check->setObjectName("gamutMarkCheck");
    gamut_check->setToolTip("الألوان التي لا تستطيع الطابعة طباعتها تظهر رمادية في المعاينة");
    row->addWidget(gamut_check);
    connect(proof_check, &QCheckBox::toggled, this, [this] { refresh(); });
    connect(gamut_check, &QCheckBox::toggled, this, [this] { refresh(); });
    refresh();
}

void SoftProofToggle::follow(PrinterChoice* printers)
{
    printers_ = printers;
    connect(printers, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    refresh();
}

void SoftProofToggle::refresh()
{
    made_.clear();
    profile_path_.clear();
    QString why_not;
    const std::optional<QString> printer = printers_ ? printers_->chosen() : std::nullopt;
    if (!printer) {
        why_not = "لا توجد طابعة تُعاين ألوانها";
    } else {
        try {
            const PrinterSettings settings = load_printer_settings(*printer);
            if (settings.profile_path.isEmpty()) {
                why_not = "لا يوجد ملف ألوان لهذه الطابعة: اختره في نافذة الصيانة (🎨 5. ألوان ومقاس هذه الطابعة)";
            } else {
                read_output_profile(settings.profile_path);   // still there and still a profile
                profile_path_ = settings.profile_path;
                intent_ = settings.intent;
            }
        } catch (const std::exception&) {
            // The print itself refuses such a profile with its reason; here the operator only
            // needs to know the proof cannot be shown.
            why_not = "ملف الألوان لهذه الطابعة غير صالح أو غير موجود";
        }
    }
    if (profile_path_.isEmpty()) {
        proof_check->setToolTip(why_not);
    } else {
        proof_check->setToolTip("يعرض التصميم كما سيطبعه ملف الألوان " + QFileInfo(profile_path_).fileName()
                                + " على هذه الطابعة");
    }
    update_enabled();
    emit proofChanged();
}

void SoftProofToggle::update_enabled()
{
    proof_check->setEnabled(!profile_path_.isEmpty());
    gamut_check->setEnabled(!profile_path_.isEmpty() && proof_check->isChecked());
}

std::shared_ptr<const ColourTransform> SoftProofToggle::transform(const QByteArray& source_icc) const
{
    if (profile_path_.isEmpty() || !proof_check->isChecked())
        return nullptr;
    for (const auto& [icc, made] : made_)
        if (icc == source_icc)
            return made;
    try {
        auto made = proof_transform(profile_path_, intent_, gamut_check->isChecked(), source_icc);
        made_.emplace_back(source_icc, made);
        return made;
    } catch (const std::exception&) {
        return nullptr;   // gone since refresh(): the plain preview, as with the toggle off
    }
}

}  // namespace vantorel
