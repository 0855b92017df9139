// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// The heat-press reference: pressing temperature and time per material, and the guess of a
// product's material from its Arabic name. Fixed values; the operator cannot edit them. No
// widgets here: the main window owns the row that shows these texts.
#include <QString>

#include <array>
#include <utility>

namespace vantorel {

struct Material
{
    const char* key;
    const char* label;   // Arabic name with an English gloss
    const char* f;       // display texts, kept as written: 360°F stands beside 180°C and 190°C
    const char* c;
    const char* time;
};

inline constexpr std::array<Material, 13> SUBLIMATION_DATA{{
    {"mug", "كوب سيراميك (Ceramic Mug)", "360°F", "180°C", "80 ثانية"},
    {"plate", "طبق سيراميك (Ceramic Plate)", "280°F - 320°F", "180°C", "80 ثانية"},
    {"puzzle", "بازل (Puzzle)", "360°F", "190°C", "60 ثانية"},
    {"glass", "زجاج (Glass)", "360°F", "180°C", "180 ثانية"},
    {"fabric", "بوليستر / قماش (Polyester Fabric)", "420°F", "210°C", "40 ثانية"},
    {"aluminum", "ألمنيوم (Aluminium Sheet)", "360°F", "190°C", "65 ثانية"},
    {"slate", "صخرة / Slate (Rock Slate)", "360°F", "180°C", "300+ ثانية"},
    {"mdf", "خشب MDF / علاقات", "345°F", "180°C", "80 ثانية"},
    {"tile", "بلاط سيراميك (Ceramic Tile)", "360°F", "180°C", "180 ثانية"},
    {"phone", "كفر جوال (Phone Cover)", "360°F", "190°C", "60 ثانية"},
    {"keychain", "ميدالية خشبية (Wood Keychain)", "345°F", "180°C", "80 ثانية"},
    {"bottle", "زمزمية / زجاجة معدنية (Metal Bottle)", "360°F", "190°C", "70 ثانية"},
    {"mousepad", "ماوس باد (Mouse Pad)", "420°F", "210°C", "40 ثانية"},
}};

// The material under this key, or nullptr.
const Material* find_material(const QString& key);

// "🌡️ الحرارة: 180°C (360°F)  |  ⏱️ الزمن: 80 ثانية"
QString material_details_text(const Material& material);

// The material a product is made of, guessed from its Arabic name by keyword rules tried in a
// fixed order (the first rule with a keyword anywhere in the name wins); nullptr when none does.
const Material* match_material(const QString& label_ar);

// The two texts of the detected-product labels for a product name: the caption and the details.
std::pair<QString, QString> selected_heat_press_texts(const QString& label_ar);

}  // namespace vantorel
