// SPDX-License-Identifier: AGPL-3.0-or-later
#include "ui/shared/bidi.h"

namespace vantorel {

namespace {

enum class Kind { Ltr, Rtl, Joiner, Neutral, Isolate };

Kind kind_of(QChar c)
{
    if (c == QChar(LRI) || c == QChar(PDI) || c == QChar(u'\u2067') || c == QChar(u'\u2068'))
        return Kind::Isolate;
    switch (c.direction()) {
    case QChar::DirL:
    case QChar::DirEN:
        return Kind::Ltr;
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
        return Kind::Rtl;
    case QChar::DirES:   // + -
    case QChar::DirET:   // ° % #
    case QChar::DirCS:   // . , : /
    case QChar::DirNSM:
        return Kind::Joiner;
    default:
        return Kind::Neutral;   // spaces, brackets, ×, emoji, the LRM's neighbours
    }
}

// Neutral characters a run may span: spaces and the multiplication sign, so "20 × 9.5" stays
// one unit. Brackets and separators do not: "A4 (21.0×29.7)" inside Arabic text must read the
// label, then the bracketed size, in the line's own direction.
bool bridges(QChar c)
{
    return c == u' ' || c == QChar(0x00A0) || c == QChar(0x00D7);
}

}  // namespace

QString ltr(const QString& text)
{
    return QChar(LRI) + text + QChar(PDI);
}

QString isolate_ltr_runs(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    const qsizetype n = text.size();
    qsizetype i = 0;
    int isolate_depth = 0;
    while (i < n) {
        const QChar c = text.at(i);
        const Kind k = kind_of(c);
        if (k == Kind::Isolate) {
            isolate_depth += c == QChar(PDI) ? -1 : 1;
            out += c;
            ++i;
            continue;
        }
        // A bracket that opens straight onto a left-to-right run goes into the run with its
        // partner: "(360°F)" and "(61.0×120.0)" then keep their brackets in place, which Qt's
        // layout otherwise turns the wrong way round beside Arabic text.
        const QChar close = c == u'(' ? QChar(u')') : c == u'[' ? QChar(u']') : QChar();
        const bool opens = !close.isNull() && i + 1 < n && kind_of(text.at(i + 1)) == Kind::Ltr;
        if (isolate_depth > 0 || (k != Kind::Ltr && !opens)) {
            out += c;
            ++i;
            continue;
        }
        // A run starts at a strong left-to-right character and takes in spaces, signs and the
        // multiplication sign only while another left-to-right character follows before any
        // Arabic one, bracket or separator (a dash, a middle dot, a bar), which stays between
        // the runs it divides.
        qsizetype end = i + 1;   // one past the last left-to-right character taken
        for (qsizetype j = i + 1; j < n; ++j) {
            const QChar cj = text.at(j);
            const Kind kj = kind_of(cj);
            if (kj == Kind::Ltr)
                end = j + 1;
            else if (kj == Kind::Rtl || kj == Kind::Isolate
                     || (kj == Kind::Neutral && !bridges(cj)))
                break;
        }
        // Trailing signs that belong to the run ("50%", "180°").
        while (end < n) {
            const QChar t = text.at(end);
            if (kind_of(t) != Kind::Joiner || t == u',' || t == u':' || t == u'.')
                break;
            ++end;
        }
        if (opens) {
            if (end >= n || text.at(end) != close) {   // not closed right after: a plain bracket
                out += c;
                ++i;
                continue;
            }
            ++end;
        }
        out += QChar(LRI);
        out += text.mid(i, end - i);
        out += QChar(PDI);
        i = end;
    }
    return out;
}

}  // namespace vantorel
