// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/reference/heat_press.h"

#include <initializer_list>

namespace vantorel {

namespace {

struct Rule
{
    std::initializer_list<const char*> keywords;
    const char* material;
};

// Order matters: "كوب زجاج" is a mug, "زجاجة" a bottle before the bare "زجاج" of glass, and
// "بلاطة صخرية" is slate before the "بلاط" of tile. Aluminium and keychain have no keywords:
// a keychain ("ميدالية") is pressed like MDF, and both are reached through the reference list.
const Rule RULES[] = {
    {{"كباية", "كوب", "كاسة"}, "mug"},
    {{"طبق", "صحن"}, "plate"},
    {{"زمزمية", "زمزميه", "زجاجة", "مطارة", "قنينة"}, "bottle"},
    {{"ميدالية", "علاقة", "خشب", "mdf", "تعليقة"}, "mdf"},
    {{"قماش", "تيشيرت", "بوليستر", "ملابس"}, "fabric"},
    {{"سوار", "معصم"}, "fabric"},
    {{"ماوس", "باد"}, "mousepad"},
    {{"بازل", "تركيب"}, "puzzle"},
    {{"زجاج"}, "glass"},
    {{"صخر", "slate", "بلاطة صخرية"}, "slate"},
    {{"بلاط", "سيراميك"}, "tile"},
    {{"كفر", "جراب", "جوال"}, "phone"},
};

}  // namespace

const Material* find_material(const QString& key)
{
    for (const Material& m : SUBLIMATION_DATA)
        if (key == QLatin1String(m.key))
            return &m;
    return nullptr;
}

QString material_details_text(const Material& m)
{
    return QStringLiteral("🌡️ الحرارة: ") + QString::fromUtf8(m.c) + " (" + QString::fromUtf8(m.f)
           + QStringLiteral(")  |  ⏱️ الزمن: ") + QString::fromUtf8(m.time);
}

const Material* match_material(const QString& label_ar)
{
    const QString name = label_ar.toLower();   // only Latin letters change ("MDF", "Slate")
    for (const Rule& rule : RULES)
        for (const char* keyword : rule.keywords)
            if (name.contains(QString::fromUtf8(keyword)))
                return find_material(QLatin1String(rule.material));
    return nullptr;
}

std::pair<QString, QString> selected_heat_press_texts(const QString& label_ar)
{
    if (const Material* m = match_material(label_ar))
        return {QStringLiteral("المنتج المكتشف: ") + QString::fromUtf8(m->label), material_details_text(*m)};
    return {QStringLiteral("المنتج المختار: ") + label_ar,
            QStringLiteral("لم يتم العثور على خامة مطابقة تلقائياً.\nاستخدم الدليل المرجعي بالأسفل للاستعلام.")};
}

}  // namespace vantorel
