// SPDX-License-Identifier: AGPL-3.0-or-later
// Recycled big images: ordinary QImages to their users, their memory reused sheet after sheet.
#include "core/base/big_buffers.h"
#include "core/platform/platform.h"

#include <deque>

#include <gtest/gtest.h>

using namespace vantorel;

TEST(BigImage, BehavesAsAnOrdinaryImage)
{
    for (const QImage::Format format : {QImage::Format_RGB888, QImage::Format_RGB32, QImage::Format_Grayscale8}) {
        SCOPED_TRACE(int(format));
        QImage big = new_big_image(1001, 1003, format);
        QImage plain(1001, 1003, format);
        ASSERT_FALSE(big.isNull());
        EXPECT_EQ(big.size(), plain.size());
        EXPECT_EQ(big.format(), plain.format());
        EXPECT_EQ(big.bytesPerLine(), plain.bytesPerLine());
        big.fill(Qt::red);
        plain.fill(Qt::red);
        // A copy written to detaches: the original keeps its pixels.
        QImage copy = big;
        copy.setPixelColor(5, 5, Qt::blue);
        EXPECT_EQ(big, plain);
        EXPECT_NE(copy, plain);
    }
    EXPECT_TRUE(new_big_image(0, 10, QImage::Format_RGB888).isNull());
}

// Forty A4 sheets at 300 DPI, two alive at a time and each written in full: the blocks come back
// and are used again, so the process holds about two sheets however many were made.
TEST(BigImage, SheetAfterSheetReusesTheMemory)
{
    const auto sheet_kb = (2480LL * 3 * 3508) / 1024;
    std::deque<QImage> alive;
    long long peak_after_first = 0;
    for (int i = 0; i < 40; ++i) {
        alive.push_back(new_big_image(2480, 3508, QImage::Format_RGB888));
        ASSERT_FALSE(alive.back().isNull());
        alive.back().fill(QColor(i, 0, 0));
        if (alive.size() > 2)
            alive.pop_front();
        if (i == 2)
            peak_after_first = platform::peak_resident_kb();
    }
    alive.clear();
    EXPECT_LT(platform::peak_resident_kb() - peak_after_first, 2 * sheet_kb);
    EXPECT_LE(kept_big_block_bytes(), std::size_t(64) << 20);
}
