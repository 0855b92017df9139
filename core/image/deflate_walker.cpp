// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/image/deflate_walker.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vantorel {

namespace {

using u8 = unsigned char;

// Steps over a raw deflate stream block by block and symbol by symbol, checking as it goes.
class DeflateWalker
{
public:
    // data must be readable for 16 bytes past size (the walk reads whole words; the bits there
    // are never taken as part of the stream).
    DeflateWalker(const u8* data, std::size_t size) : data_(data), size_(size) {}

    // The bit offsets where the final block begins and where the stream ends. False for
    // anything that is not a well-formed stream filling exactly `size` bytes.
    bool walk(std::size_t& last_block_bit, std::size_t& end_bit)
    {
        for (;;) {
            const std::size_t start = pos_;
            const bool final_block = take(1) != 0;
            const std::uint32_t type = take(2);
            bool ok = false;
            if (type == 0)
                ok = stored_block();
            else if (type == 1)
                ok = fixed_tables() && symbols();
            else if (type == 2)
                ok = dynamic_tables() && symbols();
            if (!ok || pos_ > size_ * 8)
                return false;
            if (final_block) {
                last_block_bit = start;
                end_bit = pos_;
                return (end_bit + 7) / 8 == size_;
            }
        }
    }

private:
    // Skipping is all the walker does, so a table entry says how many bits a code takes together
    // with the extra bits after it, and what kind of symbol it is. Codes up to PRIMARY_BITS long
    // are found in one look-up; longer ones in a second table the first entry points to.
    static constexpr int PRIMARY_BITS = 10;
    enum Kind : std::uint32_t { LITERAL = 0, LENGTH = 1, END = 2, BAD = 3 };
    static constexpr std::uint32_t SUBTABLE = 1u << 7;
    // entry: bits 0-4 the bits to skip, 5-6 the kind, 7 subtable, from bit 12 the symbol; for a
    // subtable its index width in bits 8-11 and its offset from bit 12.
    static std::uint32_t entry(int skip, Kind kind, int sym)
    {
        return std::uint32_t(skip) | (kind << 5) | std::uint32_t(sym) << 12;
    }
    static constexpr std::uint32_t BAD_ENTRY = BAD << 5;

    using Table = std::vector<std::uint32_t>;

    // Up to 57 bits from pos_.
    std::uint64_t peek() const
    {
        const std::size_t byte = pos_ >> 3;
        std::uint64_t v = 0;
        if (byte > size_)
            return 0;   // already past the end: the caller fails on pos_
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&v, data_ + byte, 8);
        } else {
            for (int i = 7; i >= 0; --i)
                v = (v << 8) | data_[byte + std::size_t(i)];
        }
        return v >> (pos_ & 7);
    }

    std::uint32_t take(int n)
    {
        const auto v = std::uint32_t(peek() & ((std::uint64_t(1) << n) - 1));
        pos_ += std::size_t(n);
        return v;
    }

    // Canonical Huffman codes from their lengths (codes are stored most significant bit first
    // inside the least-significant-first stream, hence the reversal). extra(sym) and kind(sym)
    // describe each symbol; bits no code starts with decode as BAD.
    template <typename Extra, typename KindOf>
    static bool build(const std::uint8_t* lengths, int count, Extra extra, KindOf kind, Table& t)
    {
        int per_length[16] = {};
        for (int i = 0; i < count; ++i)
            ++per_length[lengths[i]];
        per_length[0] = 0;
        int left = 1;
        for (int len = 1; len <= 15; ++len) {
            left = (left << 1) - per_length[len];
            if (left < 0)
                return false;   // over-subscribed
        }
        int next[16] = {};
        for (int len = 1, code = 0; len <= 15; ++len) {
            code = (code + per_length[len - 1]) << 1;
            next[len] = code;
        }
        std::vector<int> reversed(std::size_t(count), 0);
        for (int sym = 0; sym < count; ++sym) {
            const int len = lengths[sym];
            if (!len)
                continue;
            int code = next[len]++, r = 0;
            for (int i = 0; i < len; ++i, code >>= 1)
                r = (r << 1) | (code & 1);
            reversed[std::size_t(sym)] = r;
        }
        constexpr std::size_t primary = std::size_t(1) << PRIMARY_BITS;
        t.assign(primary, BAD_ENTRY);
        // The longest code under each primary index sets the width of its subtable.
        std::vector<int> sub_bits(primary, 0);
        for (int sym = 0; sym < count; ++sym)
            if (lengths[sym] > PRIMARY_BITS) {
                int& b = sub_bits[std::size_t(reversed[std::size_t(sym)]) & (primary - 1)];
                b = std::max(b, lengths[sym] - PRIMARY_BITS);
            }
        for (std::size_t i = 0; i < primary; ++i)
            if (sub_bits[i]) {
                const std::size_t offset = t.size();
                t.resize(offset + (std::size_t(1) << sub_bits[i]), BAD_ENTRY);
                t[i] = SUBTABLE | std::uint32_t(sub_bits[i]) << 8 | std::uint32_t(offset) << 12;
            }
        for (int sym = 0; sym < count; ++sym) {
            const int len = lengths[sym];
            if (!len)
                continue;
            const std::uint32_t e = entry(len + extra(sym), kind(sym), sym);
            const std::size_t r = std::size_t(reversed[std::size_t(sym)]);
            if (len <= PRIMARY_BITS) {
                for (std::size_t i = r; i < primary; i += std::size_t(1) << len)
                    t[i] = e;
                continue;
            }
            const std::uint32_t head = t[r & (primary - 1)];
            const std::size_t width = std::size_t(1) << ((head >> 8) & 15), offset = head >> 12;
            for (std::size_t i = r >> PRIMARY_BITS; i < width; i += std::size_t(1) << (len - PRIMARY_BITS))
                t[offset + i] = e;
        }
        return true;
    }

    // The entry for the code at the start of v.
    static std::uint32_t look_up(const Table& t, std::uint64_t v)
    {
        const std::uint32_t e = t[v & ((1u << PRIMARY_BITS) - 1)];
        if (!(e & SUBTABLE))
            return e;
        return t[(e >> 12) + ((v >> PRIMARY_BITS) & ((1u << ((e >> 8) & 15)) - 1))];
    }

    static int length_extra(int sym)
    {
        static const std::uint8_t LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        return sym > 256 && sym < 286 ? LENGTH_EXTRA[sym - 257] : 0;
    }
    static Kind litlen_kind(int sym)
    {
        return sym < 256 ? LITERAL : sym == 256 ? END : sym < 286 ? LENGTH : BAD;
    }
    static int distance_extra(int sym) { return sym < 30 ? std::max(0, sym / 2 - 1) : 0; }
    static Kind distance_kind(int sym) { return sym < 30 ? LITERAL : BAD; }

    bool build_litlen_dist(const std::uint8_t* litlen, int n_litlen, const std::uint8_t* dist, int n_dist)
    {
        return build(litlen, n_litlen, length_extra, litlen_kind, litlen_)
               && build(dist, n_dist, distance_extra, distance_kind, dist_);
    }

    bool stored_block()
    {
        pos_ = (pos_ + 7) & ~std::size_t(7);
        if (pos_ / 8 + 4 > size_)
            return false;
        const std::uint32_t len = take(16), nlen = take(16);
        if ((len ^ 0xffffu) != nlen)
            return false;
        pos_ += std::size_t(len) * 8;
        return true;
    }

    bool fixed_tables()
    {
        std::uint8_t lengths[288 + 32];
        std::fill(lengths, lengths + 144, 8);
        std::fill(lengths + 144, lengths + 256, 9);
        std::fill(lengths + 256, lengths + 280, 7);
        std::fill(lengths + 280, lengths + 288, 8);
        std::fill(lengths + 288, lengths + 320, 5);
        return build_litlen_dist(lengths, 288, lengths + 288, 32);
    }

    bool dynamic_tables()
    {
        const int hlit = int(take(5)) + 257, hdist = int(take(5)) + 1, hclen = int(take(4)) + 4;
        static const int ORDER[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        std::uint8_t clen[19] = {};
        for (int i = 0; i < hclen; ++i)
            clen[ORDER[i]] = std::uint8_t(take(3));
        Table cl;
        if (!build(clen, 19, [](int) { return 0; }, [](int) { return LITERAL; }, cl))
            return false;
        std::uint8_t lengths[288 + 32] = {};
        for (int i = 0; i < hlit + hdist;) {
            if (pos_ > size_ * 8)
                return false;
            const std::uint32_t e = look_up(cl, peek());
            if (((e >> 5) & 3) == BAD)
                return false;
            pos_ += e & 31;
            const int sym = int(e >> 12);
            int repeat = 0, value = 0;
            if (sym < 16) {
                lengths[i++] = std::uint8_t(sym);
                continue;
            }
            if (sym == 16) {
                if (i == 0)
                    return false;
                value = lengths[i - 1];
                repeat = 3 + int(take(2));
            } else if (sym == 17) {
                repeat = 3 + int(take(3));
            } else {
                repeat = 11 + int(take(7));
            }
            if (i + repeat > hlit + hdist)
                return false;
            std::fill(lengths + i, lengths + i + repeat, std::uint8_t(value));
            i += repeat;
        }
        if (lengths[256] == 0)
            return false;   // no end-of-block code
        return build_litlen_dist(lengths, hlit, lengths + hlit, hdist);
    }

    static std::uint64_t load_word(const u8* p)
    {
        std::uint64_t v = 0;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(&v, p, 8);
        } else {
            for (int i = 7; i >= 0; --i)
                v = (v << 8) | p[i];
        }
        return v;
    }

    // Steps over the block's symbols up to its end-of-block code. The bits wait in a word that
    // is topped up with whole bytes before each symbol (at least 56 bits then, as a length code
    // and its distance take 48 at most), so one symbol's look-up does not wait on the load of
    // the next; the stream's own bytes are read 16 past its end at most.
    bool symbols()
    {
        const std::size_t end = size_ * 8;
        const u8* next = data_ + (pos_ >> 3);   // the first byte not yet in `bits`
        std::uint64_t bits = 0;
        unsigned count = 0;                      // bits held, at most 63
        // Tops up to 56..63 bits with the bytes that follow those held.
        const auto top_up = [&] {
            bits |= load_word(next) << count;
            next += (63 - count) >> 3;
            count |= 56;
        };
        top_up();
        bits >>= pos_ & 7;
        count -= unsigned(pos_ & 7);
        const auto consumed = [&] { return std::size_t(next - data_) * 8 - count; };
        for (;;) {
            if (consumed() > end)
                return false;
            top_up();
            const std::uint32_t e = look_up(litlen_, bits);
            const std::uint32_t kind = (e >> 5) & 3, skip = e & 31;
            if (kind == LITERAL) {
                bits >>= skip;
                count -= skip;
                continue;
            }
            if (kind != LENGTH) {
                bits >>= skip;
                count -= skip;
                pos_ = consumed();
                return kind == END;
            }
            const std::uint32_t d = look_up(dist_, bits >> skip);
            if (((d >> 5) & 3) == BAD)
                return false;
            const unsigned total = skip + (d & 31);
            bits >>= total;
            count -= total;
        }
    }

    const u8* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
    Table litlen_, dist_;
};

}  // namespace

bool end_deflate_stream_unfinished(unsigned char* data, std::size_t& size)
{
    std::size_t last_block_bit = 0, end_bit = 0;
    if (!DeflateWalker(data, size).walk(last_block_bit, end_bit))
        return false;
    u8* d = data;
    d[last_block_bit >> 3] = u8(d[last_block_bit >> 3] & ~(1u << (last_block_bit & 7)));
    if (end_bit & 7)
        d[end_bit >> 3] = u8(d[end_bit >> 3] & ((1u << (end_bit & 7)) - 1));   // zero past the end
    // An empty stored block: header bits 000 (not final, stored), padding to the byte, then
    // LEN 0 and its complement.
    const std::size_t aligned = (end_bit + 3 + 7) / 8;
    for (std::size_t i = size; i < aligned; ++i)
        d[i] = 0;
    const u8 empty[4] = {0x00, 0x00, 0xff, 0xff};
    std::memcpy(d + aligned, empty, 4);
    size = aligned + 4;
    return true;
}

}  // namespace vantorel
