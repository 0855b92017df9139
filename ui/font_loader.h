#pragma once
// Makes sure the Arabic family "Cairo" is registered and set as the application font, fetching
// the font file again when it is missing or a Latin-only subset.
class QApplication;

void load_cairo_font(QApplication& app);
