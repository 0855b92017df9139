// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/tools/prompt/prompt_generator_dialog.h"

#include "core/prompt/prompt.h"
#include "ui/shared/bidi.h"
#include "ui/shared/keyboard.h"
#include "ui/shared/theme.h"
#include "ui/shared/widgets.h"

#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vantorel {

namespace {

// Two cards make up the window: the name and the choice lists on one side, the finished prompt and
// the copy button on the other. The constructor loads the presets, builds the widgets from them
// and composes once; from then on a change to the name or to a list's selection runs
// update_prompt, which gathers the choices, passes them to assemble_prompt and shows both
// resulting texts. Lists hand over the key stored with the selected item, not its display text.
// The widget pointers are the shared state, and copying takes its text from the output widget.
const char* const COPIED_TEXT = "✅ تم نسخ البرومبت بنجاح! يمكنك لصقه الآن في Midjourney أو DALL-E";

QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet("font-weight: bold;");
    label->setWordWrap(true);   // a narrow window wraps it instead of scrolling sideways
    return label;
}

// A list as narrow as its column allows: its longest item must not widen the inputs past the
// window; the open list still shows the items whole.
QComboBox* narrow_combo(QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    // The size hint comes from the minimum length set below plus room for an icon, not from the
    // items, so adding a long preset name later leaves the column's width alone.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(12);
    return combo;
}

QComboBox* option_combo(PromptList list, QWidget* parent)
{
    auto* combo = narrow_combo(parent);
    // Each key travels as the item's data, which update_prompt reads back. Keys are decoded as
    // Latin-1, so they must stay plain ASCII; UTF-8 bytes beyond that would come out garbled.
    for (const PromptOption& o : prompt_options(list))
        combo->addItem(QString::fromUtf8(o.display_text), QString::fromLatin1(o.key));
    return combo;   // on its first item, the initial choice
}

// "كوب سيراميك 11 أونصة (‎20×9.5‎ سم)": the marks keep width × height in that order inside the
// Arabic text.
QString product_item_text(const Preset& p)
{
    // The leading mark makes the digits after it count as left-to-right text, and the sign between
    // them follows. Without it, 20×9.5 would appear as 9.5×20 in a right-to-left line.
    return p.label_ar + " (" + QChar(LRM) + dimension_text(p.width_cm) + QChar(0x00D7)
           + dimension_text(p.height_cm) + QChar(LRM) + " سم)";
}

}  // namespace

PromptGeneratorDialog::PromptGeneratorDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("🤖 مولد برومبت الذكاء الاصطناعي لتصميم الأسماء");
    setMinimumSize(850, 530);
    // The new hints are added to the flags the dialog already has, so its window type is kept.
    // Changing flags hides a visible window, so this belongs before the first show.
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    // Must come before _build_ui, which fills the product list from this copy.
    presets = load_presets();
    setStyleSheet(window_stylesheet());
    enable_wheel_rule();
    _build_ui();
    update_prompt();   // opens with a complete prompt and summary
}

void PromptGeneratorDialog::_build_ui()
{
    auto* root = new QVBoxLayout(this);
    root->setSpacing(12);
    root->setContentsMargins(15, 15, 15, 15);

    auto* title = new QLabel("🤖 مولد برومبتات الصور للذكاء الاصطناعي (Midjourney / DALL-E)", this);
    title->setStyleSheet(section_title_style());
    root->addWidget(title);

    // Inputs first: under the right-to-left direction they stand at the right.
    auto* row = new QHBoxLayout;
    row->setSpacing(15);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);   // the card follows the column's width
    // With no sideways scrolling, anything wider than the column would be cut off; the wrapping
    // captions and narrow lists keep the card within it.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet("QScrollArea { background: transparent; border: none; }");
    scroll->setWidget(_build_inputs_card());
    // These two calls must follow setWidget, which turns background filling on for the widget it
    // is given.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->widget()->setAutoFillBackground(false);
    // The stretches share the width 4 to 6: of 1000 free pixels the inputs get about 400 and the
    // outputs 600, as far as minimum widths allow.
    row->addWidget(scroll, 4);
    row->addWidget(_build_outputs_card(), 6);
    root->addLayout(row, 1);
}

QWidget* PromptGeneratorDialog::_build_inputs_card()
{
    auto* card = new QFrame(this);   // the scroll area takes it over
    card->setObjectName(object_names::CARD_FRAME);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);

    layout->addWidget(caption("📝 الاسم أو الكلمة المطلوبة:", card));
    name_input = new QLineEdit(card);
    name_input->setPlaceholderText("مثال: فاطمة، أحمد، أستودع الله قلبك");
    // textChanged also fires when code sets the text, so a name filled in by the program refreshes
    // the prompt too.
    connect(name_input, &QLineEdit::textChanged, this, &PromptGeneratorDialog::update_prompt);
    layout->addWidget(name_input);

    // Takes the member pointer by reference and sets it before connecting, so the slot finds the
    // list in place. The list arrives already filled: its first item becomes current before anyone
    // listens, and the constructor's own call composes the first prompt.
    const auto add_list = [&](const QString& text, QComboBox*& combo, QComboBox* made) {
        layout->addWidget(caption(text, card));
        combo = made;
        connect(combo, &QComboBox::currentIndexChanged, this, &PromptGeneratorDialog::update_prompt);
        layout->addWidget(combo);
    };
    add_list("📐 توزيع وترتيب النص:", layout_combo, option_combo(PromptList::Layout, card));
    add_list("✒️ نوع الخط العربي / الإنجليزي:", font_combo, option_combo(PromptList::Font, card));
    add_list("🪙 ألوان وملمس الكتابة:", texture_combo, option_combo(PromptList::Texture, card));
    add_list("🎨 ستايل الفن العام للتصميم:", style_combo, option_combo(PromptList::Style, card));
    add_list("🖼️ خلفية التصميم المطلوبة:", bg_combo, option_combo(PromptList::Background, card));
    auto* products = narrow_combo(card);
    // The key stored here is looked up again in presets by update_prompt, so both must use the
    // same copy.
    for (const auto& [key, preset] : product_presets(presets))
        products->addItem(isolate_ltr_runs(product_item_text(preset)), key);
    add_list("☕ المقاس والمنتج المطلوب (من إدارة المنتجات):", product_combo, products);
    add_list("🤖 محرك الذكاء الاصطناعي المستهدف:", engine_combo,
             option_combo(PromptList::Engine, card));

    // Spare height goes here, which keeps the summary at the bottom of the card.
    layout->addStretch(1);
    auto* summary_caption = new QLabel("📌 فكرة التصميم بالعربية:", card);
    summary_caption->setStyleSheet("font-weight: bold; color: #94a3b8; font-size: 11px;");
    layout->addWidget(summary_caption);
    summary_label = new QLabel(card);
    summary_label->setWordWrap(true);
    // The name is the operator's text: markup in it is shown, never rendered.
    summary_label->setTextFormat(Qt::PlainText);
    summary_label->setStyleSheet(
        "font-style: italic; color: #cbd5e1; background-color: #0d1117; border: 1px solid #222f4c; "
        "border-radius: 6px; padding: 8px; font-size: 11px;");
    layout->addWidget(summary_label);
    return card;
}

QWidget* PromptGeneratorDialog::_build_outputs_card()
{
    auto* card = new QFrame(this);
    card->setObjectName(object_names::CARD_FRAME);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);

    auto* prompt_caption = new QLabel("📋 البرومبت الناتج باللغة الإنجليزية:", card);
    prompt_caption->setStyleSheet("font-weight: bold; color: #38bdf8;");
    layout->addWidget(prompt_caption);

    prompt_output = new QPlainTextEdit(card);
    prompt_output->setReadOnly(true);
    prompt_output->setStyleSheet(
        "QPlainTextEdit { font-family: 'Consolas', 'Courier New', monospace; font-size: 13px; "
        "color: #e2e8f0; background-color: #0d1117; border: 1px solid #222f4c; "
        "border-radius: 8px; padding: 8px; }");
    layout->addWidget(prompt_output, 1);

    status_label = new QLabel(card);
    status_label->setAlignment(Qt::AlignCenter);
    status_label->setStyleSheet("color: #3fb950; font-weight: bold;");
    layout->addWidget(status_label);

    copy_btn = new QPushButton("📋 نسخ البرومبت إلى الحافظة", card);
    copy_btn->setObjectName(object_names::ACCENT_BTN);
    copy_btn->setMinimumHeight(45);
    connect(copy_btn, &QPushButton::clicked, this, &PromptGeneratorDialog::on_copy);
    layout->addWidget(copy_btn);
    return card;
}

void PromptGeneratorDialog::update_prompt()
{
    // Lists announce their first item while the window is still being put together.
    if (!engine_combo || !prompt_output || !summary_label || !status_label)
        return;
    // engine_combo is the last input assigned, so once it passes the check above, name_input and
    // the other lists exist as well. An input added after it would need its own check.
    PromptChoices choices;
    choices.name = name_input->text();
    choices.layout = layout_combo->currentData().toString();
    choices.font = font_combo->currentData().toString();
    choices.texture = texture_combo->currentData().toString();
    choices.style = style_combo->currentData().toString();
    choices.background = bg_combo->currentData().toString();
    choices.engine = engine_combo->currentData().toString();
    // With no products the index is -1 and choices.product keeps its default; a key that presets
    // does not hold leaves it so too.
    if (product_combo->currentIndex() >= 0) {
        if (const Preset* p = presets.find(product_combo->currentData().toString()))
            choices.product = PromptProduct{p->label_ar, p->width_cm.value,
                                                      p->height_cm.value, p->shape};
    }
    const PromptResult result = assemble_prompt(choices);
    prompt_output->setPlainText(result.prompt);
    summary_label->setText(result.summary);
    // The copy confirmation spoke of the text just replaced.
    status_label->clear();
}

void PromptGeneratorDialog::on_copy()
{
    // Taken from the widget instead of composed again, so the clipboard gets exactly the prompt on
    // screen.
    QGuiApplication::clipboard()->setText(prompt_output->toPlainText());
    status_label->setText(COPIED_TEXT);
}

}  // namespace vantorel
