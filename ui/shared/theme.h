// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The one look of every window: a near-black background, light grey text, an orange accent and
// sections drawn as rounded cards. Each top-level window and dialog sets APP_STYLESHEET on itself
// before it builds its widgets; widgets that need a special look take one of the object names
// below, and small adjustments are inline styles on that widget only.
#include <QString>

namespace vantorel {

extern const QString APP_STYLESHEET;

inline constexpr char ACCENT[] = "#ff5f38";

// Bold orange heading above a section (a list, a preview card).
QString section_title_style();
// Secondary and status text: hints, the dimensions line, a file name, a field's caption.
QString muted_label_style();

// Object names the sheet styles by; matched exactly, case included.
namespace object_names {
inline constexpr char CENTRAL_WIDGET[] = "centralWidget";
inline constexpr char ACCENT_BTN[] = "accentBtn";
inline constexpr char SECONDARY_ACCENT_BTN[] = "secondaryAccentBtn";
inline constexpr char PRINT_ALL_BTN[] = "printAllBtn";
inline constexpr char REMOVE_BTN[] = "removeBtn";
inline constexpr char CARD_FRAME[] = "cardFrame";
inline constexpr char PAGE_NAV_CARD[] = "pageNavCard";
inline constexpr char UPLOAD_BOX[] = "uploadBox";
}  // namespace object_names

}  // namespace vantorel
