// SPDX-License-Identifier: AGPL-3.0-or-later
#include "core/pdf/pdf_render.h"

#include "core/base/big_buffers.h"
#include "core/base/errors.h"
#include "core/base/worker_pool.h"
#include "core/platform/platform.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

namespace vantorel {

namespace {

// MuPDF reports recoverable trouble (repaired xref tables, odd fonts) on stderr by default; the
// operator never sees a console, and the failures that matter come back as errors anyway.
void silent(void*, const char*) {}

struct DropContext
{
    void operator()(fz_context* ctx) const { fz_drop_context(ctx); }
};
using ContextPtr = std::unique_ptr<fz_context, DropContext>;

// Decoded images and fonts a renderer's context keeps. MuPDF's default (256 MB) would let a
// long run over an image-heavy document grow by that much per thread; a page's worth is what
// helps.
constexpr std::size_t RENDER_STORE_BYTES = std::size_t(32) << 20;

// A fresh context: MuPDF contexts are not shared across threads without locking, and a private
// one leaves nothing behind between calls. (Clones of one context would share their store, but
// MuPDF then takes one lock around every allocation of every thread: thumbnails of a 200-page
// document took ten times as long.)
ContextPtr new_context(const QString& pdf_path, std::size_t store_bytes = FZ_STORE_DEFAULT)
{
    fz_context* ctx = fz_new_context(nullptr, nullptr, store_bytes);
    if (!ctx)
        throw PdfError(ErrorKind::OutOfMemory, pdf_path, pdf_path + ": cannot start the PDF renderer");
    fz_set_warning_callback(ctx, silent, nullptr);
    fz_set_error_callback(ctx, silent, nullptr);
    return ContextPtr(ctx);
}

struct DropDocument
{
    fz_context* ctx;
    void operator()(pdf_document* doc) const { pdf_drop_document(ctx, doc); }
};
using DocumentPtr = std::unique_ptr<pdf_document, DropDocument>;

struct DropPage
{
    fz_context* ctx;
    void operator()(fz_page* page) const { fz_drop_page(ctx, page); }
};
using PagePtr = std::unique_ptr<fz_page, DropPage>;

// The error MuPDF has just caught: its own shortage of memory is one, not a damaged file.
[[noreturn]] void throw_pdf_error(fz_context* ctx, const QString& pdf_path)
{
    const ErrorKind kind = fz_caught(ctx) == FZ_ERROR_MEMORY ? ErrorKind::OutOfMemory : ErrorKind::UnreadablePdf;
    throw PdfError(kind, pdf_path, pdf_path + ": " + QString::fromUtf8(fz_caught_message(ctx)));
}

// An open document with its page count. Destroyed (and so closed) on every path out.
struct OpenPdf
{
    ContextPtr ctx;
    DocumentPtr doc;
    int page_count = 0;
};

// Runs MuPDF calls in a try block of their own; false when MuPDF threw (its message is then
// fz_caught_message). `calls` must hold only MuPDF calls and plain values: the error unwinds by
// longjmp, past any destructor.
template <typename Calls>
bool mupdf_ok(fz_context* ctx, Calls&& calls)
{
    bool ok = true;
    fz_try(ctx) { calls(); }
    fz_catch(ctx) { ok = false; }
    return ok;
}

// The pages the page tree really holds, at most `claimed` (the root's /Count, which MuPDF
// trusts): a small file can claim two billion pages. Walks the tree as MuPDF's page look-up
// reads it (a node is a page unless typed /Pages, or untyped with /Kids and no /MediaBox) and
// counts an object reached twice once, so a loop in the tree ends the walk.
int count_tree_pages(fz_context* ctx, pdf_document* doc, int claimed, const QString& pdf_path)
{
    pdf_obj* root = nullptr;
    if (!mupdf_ok(ctx, [&] { root = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/Pages"); }))
        throw_pdf_error(ctx, pdf_path);
    std::vector<pdf_obj*> to_visit;   // last first
    if (root)
        to_visit.push_back(root);
    std::unordered_set<int> seen;     // object numbers of the nodes visited
    int pages = 0;
    while (!to_visit.empty() && pages < claimed) {
        pdf_obj* node = to_visit.back();
        to_visit.pop_back();
        int number = 0, kid_count = 0;
        bool branch = false;
        pdf_obj* kids = nullptr;
        const bool ok = mupdf_ok(ctx, [&] {
            number = pdf_is_indirect(ctx, node) ? pdf_to_num(ctx, node) : 0;
            pdf_obj* type = pdf_dict_get(ctx, node, PDF_NAME(Type));
            kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
            branch = type ? pdf_name_eq(ctx, type, PDF_NAME(Pages))
                          : kids && !pdf_dict_get(ctx, node, PDF_NAME(MediaBox));
            kid_count = branch ? pdf_array_len(ctx, kids) : 0;
        });
        if (!ok)
            throw_pdf_error(ctx, pdf_path);
        if (number != 0 && !seen.insert(number).second)
            continue;
        if (!branch) {
            ++pages;
            continue;
        }
        for (int i = kid_count - 1; i >= 0; --i) {
            pdf_obj* kid = nullptr;
            if (!mupdf_ok(ctx, [&] { kid = pdf_array_get(ctx, kids, i); }))
                throw_pdf_error(ctx, pdf_path);
            if (kid)
                to_visit.push_back(kid);
        }
    }
    return pages;
}

// One open file read by every lane of a renderer: the document each lane parses is the one
// opened, even when the file at the path is replaced while the job runs. Reads go one at a time
// (seek and read), in blocks large enough that the renderers hardly wait for each other.
struct SharedFile
{
    QFile file;
    std::mutex mutex;
    qint64 size = 0;
};

// What is on disk at the path now, to tell a file replaced or rewritten during a job from the
// one opened.
std::optional<platform::FileIdentity> stamp_of(const QString& path)
{
    return platform::file_identity(path.toStdString());
}

struct LaneStream
{
    std::shared_ptr<SharedFile> shared;
    unsigned char buffer[64 << 10];   // the block last read, ending at the stream's pos
};

// Bytes read into the lane's buffer from `offset`, or -1 on a read error. No MuPDF call here:
// the lock must be released before a MuPDF error unwinds past it.
qint64 read_block(LaneStream& lane, qint64 offset)
{
    const std::lock_guard<std::mutex> lock(lane.shared->mutex);
    if (!lane.shared->file.seek(offset))
        return -1;
    return lane.shared->file.read(reinterpret_cast<char*>(lane.buffer), sizeof lane.buffer);
}

int next_block(fz_context* ctx, fz_stream* stm, size_t)
{
    auto& lane = *static_cast<LaneStream*>(stm->state);
    const qint64 n = read_block(lane, stm->pos);
    if (n < 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot read the file");
    stm->rp = lane.buffer;
    stm->wp = lane.buffer + n;
    stm->pos += n;
    if (n == 0)
        return EOF;
    return *stm->rp++;
}

void seek_block(fz_context* ctx, fz_stream* stm, int64_t offset, int whence)
{
    auto& lane = *static_cast<LaneStream*>(stm->state);
    const qint64 here = stm->pos - (stm->wp - stm->rp);
    const qint64 target = whence == SEEK_END ? lane.shared->size + offset
                          : whence == SEEK_CUR ? here + offset
                                               : offset;
    if (target < 0)
        fz_throw(ctx, FZ_ERROR_GENERIC, "cannot seek in the file");
    stm->pos = target;
    stm->rp = stm->wp = lane.buffer;
}

void drop_lane_stream(fz_context*, void* state)
{
    delete static_cast<LaneStream*>(state);
}

// With count_pages, the page count is the pages that exist (count_tree_pages); otherwise the
// document's own claim, for callers that only render pages already known to exist.
// The context's store keeps at most store_bytes of decoded images and fonts.
// With `shared`, the document is parsed from that open file instead of the path.
OpenPdf open_pdf(const QString& pdf_path, bool count_pages = false,
                 std::size_t store_bytes = FZ_STORE_DEFAULT,
                 const std::shared_ptr<SharedFile>& shared = nullptr)
{
    return_large_buffers_to_system();
    const QFileInfo info(pdf_path);
    if (!info.isFile())
        throw PdfError(ErrorKind::UnreadablePdf, pdf_path,
                       pdf_path + (info.exists() ? ": not a file" : ": no such file"));
    if (info.size() == 0)
        throw PdfError(ErrorKind::UnreadablePdf, pdf_path, pdf_path + ": the file is empty");
    OpenPdf pdf{new_context(pdf_path, store_bytes), DocumentPtr(nullptr, DropDocument{nullptr}), 0};
    fz_context* ctx = pdf.ctx.get();
    const QByteArray path_utf8 = pdf_path.toUtf8();

    // Only PDFs: MuPDF would happily open an image or an e-book through its other handlers.
    pdf_document* doc = nullptr;
    fz_stream* stream = nullptr;
    bool failed = false;
    // Owned by the stream from fz_new_stream on, which drops it even when it fails itself.
    LaneStream* lane = shared ? new LaneStream{shared, {}} : nullptr;
    fz_var(doc);
    fz_var(stream);
    fz_var(failed);
    fz_var(lane);
    fz_try(ctx)
    {
        if (lane) {
            stream = fz_new_stream(ctx, lane, next_block, drop_lane_stream);
            stream->seek = seek_block;
            doc = pdf_open_document_with_stream(ctx, stream);
        } else {
            doc = pdf_open_document(ctx, path_utf8.constData());
        }
    }
    fz_always(ctx) { fz_drop_stream(ctx, stream); }   // the document keeps its own reference
    fz_catch(ctx) { failed = true; }
    if (failed)
        throw_pdf_error(ctx, pdf_path);
    pdf.doc = DocumentPtr(doc, DropDocument{ctx});

    int needs_password = 0;
    fz_var(needs_password);
    fz_try(ctx) { needs_password = pdf_needs_password(ctx, doc) && !pdf_authenticate_password(ctx, doc, ""); }
    fz_catch(ctx) { failed = true; }
    if (failed)
        throw_pdf_error(ctx, pdf_path);
    if (needs_password)
        throw PdfError(ErrorKind::ProtectedPdf, pdf_path, pdf_path + ": the PDF is protected by a password");

    int count = 0;
    fz_var(count);
    fz_try(ctx) { count = pdf_count_pages(ctx, doc); }
    fz_catch(ctx) { failed = true; }
    if (failed)
        throw_pdf_error(ctx, pdf_path);
    count = std::max(count, 0);
    pdf.page_count = count_pages ? count_tree_pages(ctx, doc, count, pdf_path) : count;
    return pdf;
}

// Pages up to this area (a little over A2, 50 x 50 cm, in square points) render at the asked
// resolution whatever their cell; ordinary documents keep exactly their pixels.
constexpr double LARGE_PAGE_AREA_PT2 = 50.0 * 50.0 * (72 / 2.54) * (72 / 2.54);

// And no page's raster holds more pixels than such a page has at 300 DPI (35 megapixels,
// 105 MB) unless its cell needs them: a 49 x 49 cm page at 1200 DPI would be 1.6 GB, four times
// over while four pages render at once. At 300 DPI this changes nothing the area rule keeps.
constexpr double LARGE_PAGE_RASTER_PX = LARGE_PAGE_AREA_PT2 * (300 / 72.0) * (300 / 72.0);

// The zoom to render a page at when it is to be fitted into fit_px: the asked one, unless the
// page is larger than LARGE_PAGE_AREA_PT2 or its raster larger than LARGE_PAGE_RASTER_PX, and
// the raster would hold more than twice the pixels the fitted page has in each direction; then
// just twice, so a page costs what its cell needs, not gigabytes.
float zoom_for_cell(const fz_rect& bounds, float zoom, QSize fit_px)
{
    const double w_pt = bounds.x1 - bounds.x0, h_pt = bounds.y1 - bounds.y0;
    if (fit_px.isEmpty() || !(w_pt > 0 && h_pt > 0))
        return zoom;
    const double raster_px = w_pt * zoom * h_pt * zoom;
    if (w_pt * h_pt <= LARGE_PAGE_AREA_PT2 && raster_px <= LARGE_PAGE_RASTER_PX)
        return zoom;
    const double fit_zoom = std::min(fit_px.width() / w_pt, fit_px.height() / h_pt);
    return 2 * fit_zoom < zoom ? float(2 * fit_zoom) : zoom;
}

// Loads page `index` and its bounds into `page` (owned by the caller, set even when the bounds
// fail). False after a failure, whose message MuPDF keeps.
bool load_page(fz_context* ctx, fz_document* doc, int index, fz_page*& page, fz_rect& bounds)
{
    bool failed = false;
    fz_try(ctx)
    {
        page = fz_load_page(ctx, doc, index);
        bounds = fz_bound_page(ctx, page);
    }
    fz_catch(ctx) { failed = true; }
    return !failed;
}

// Draws the page through ctm straight into the rows of `image`, whose top-left pixel is at
// (bbox.x0, bbox.y0) of the transformed page. False after a failure, whose message MuPDF keeps.
bool draw_page(fz_context* ctx, fz_page* page, const fz_matrix& ctm, const fz_irect& bbox,
               QImage& image)
{
    unsigned char* samples = image.bits();
    const int w = image.width(), h = image.height(), stride = int(image.bytesPerLine());
    fz_pixmap* pix = nullptr;
    fz_device* dev = nullptr;
    bool failed = false;
    fz_var(pix);
    fz_var(dev);
    fz_try(ctx)
    {
        pix = fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), w, h, nullptr, 0, stride, samples);
        pix->x = bbox.x0;
        pix->y = bbox.y0;
        dev = fz_new_draw_device(ctx, ctm, pix);
        fz_run_page(ctx, page, dev, fz_identity, nullptr);
        fz_close_device(ctx, dev);
    }
    fz_always(ctx)
    {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
    }
    fz_catch(ctx) { failed = true; }
    return !failed;
}

// Renders page `index` through a uniform scale into an RGB image without alpha, annotations
// and form fields included, rounded to whole pixels as MuPDF rounds the scaled page box. With
// longer_side_px > 0 the scale instead brings the page's longer side to that many pixels.
// With fit_px, the box the page will be fitted into, zoom_for_cell may lower the scale.
QImage render_page(const OpenPdf& pdf, const QString& pdf_path, int index, float zoom,
                   int longer_side_px = 0, QSize fit_px = QSize())
{
    if (index < 0 || index >= pdf.page_count)
        throw PdfError(ErrorKind::UnreadablePdf, pdf_path,
                       pdf_path + ": page " + QString::number(qint64(index) + 1)
                           + " is outside the document, which has " + QString::number(pdf.page_count)
                           + " pages");
    fz_context* ctx = pdf.ctx.get();
    fz_page* loaded = nullptr;
    fz_rect bounds = fz_empty_rect;
    const bool ok = load_page(ctx, &pdf.doc->super, index, loaded, bounds);
    const PagePtr page(loaded, DropPage{ctx});
    if (!ok)
        throw_pdf_error(ctx, pdf_path);

    if (longer_side_px > 0) {
        double longer = std::max(bounds.x1 - bounds.x0, bounds.y1 - bounds.y0);
        if (longer == 0.0)
            longer = 1.0;
        zoom = float(longer_side_px / longer);
    }
    zoom = zoom_for_cell(bounds, zoom, fit_px);
    const fz_matrix ctm = fz_scale(zoom, zoom);
    const fz_irect bbox = fz_round_rect(fz_transform_rect(bounds, ctm));
    const int w = std::max(1, bbox.x1 - bbox.x0), h = std::max(1, bbox.y1 - bbox.y0);
    QImage image = new_big_image(w, h, QImage::Format_RGB888);
    if (image.isNull())
        throw PdfError(ErrorKind::OutOfMemory, pdf_path,
                       pdf_path + ": page " + QString::number(index + 1) + " is too large to render ("
                           + QString::number(w) + " x " + QString::number(h) + " px): not enough memory");
    image.fill(Qt::white);
    if (!draw_page(ctx, page.get(), ctm, bbox, image))
        throw_pdf_error(ctx, pdf_path);
    return image;
}

}  // namespace

struct PdfRenderer::Impl
{
    QString path;
    std::shared_ptr<SharedFile> file;
    std::optional<platform::FileIdentity> opened;
    std::mutex lanes_mutex;
    // Each an open document with a context of its own, used by one task at a time; made on
    // demand, kept for the renderer's next pages.
    std::vector<std::unique_ptr<OpenPdf>> free_lanes;

    std::unique_ptr<OpenPdf> take_lane()
    {
        {
            const std::lock_guard<std::mutex> lock(lanes_mutex);
            if (!free_lanes.empty()) {
                std::unique_ptr<OpenPdf> lane = std::move(free_lanes.back());
                free_lanes.pop_back();
                return lane;
            }
        }
        return std::make_unique<OpenPdf>(open_pdf(path, false, RENDER_STORE_BYTES, file));
    }

    void give_back(std::unique_ptr<OpenPdf> lane)
    {
        const std::lock_guard<std::mutex> lock(lanes_mutex);
        free_lanes.push_back(std::move(lane));
    }

    // Runs work(pdf, position) for every position in [0, n) on up to max_workers pool threads,
    // each task on a lane of its own. Returns when every task has ended; the error of the
    // earliest failing position is rethrown, so the caller sees the same error whatever the
    // thread count.
    template <typename Work>
    void for_each_position(std::int64_t n, Work&& work, int max_workers)
    {
        if (n <= 0)
            return;
        run_tasks(std::size_t(n), [&](std::size_t i) {
            std::unique_ptr<OpenPdf> lane = take_lane();
            work(*lane, std::int64_t(i));   // a lane whose task threw is dropped: MuPDF unwound
            give_back(std::move(lane));
        }, std::clamp(worker_count(n, 1), 1, std::max(1, max_workers)));
    }
};

PdfRenderer::PdfRenderer(const QString& pdf_path) : impl_(std::make_unique<Impl>())
{
    impl_->path = pdf_path;
    // The path is checked by open_pdf; the file it names is opened once, for every lane.
    impl_->opened = stamp_of(pdf_path);
    // Opened so that the operator may still save over or delete the file meanwhile: the job
    // reads on from the file it opened and tells the change by the stamp.
    auto shared = std::make_shared<SharedFile>();
    const int fd = QFileInfo(pdf_path).isFile() ? platform::open_for_reading(pdf_path.toStdString()) : -1;
    if (fd >= 0 && shared->file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered,
                                     QFileDevice::AutoCloseHandle)) {
        shared->size = shared->file.size();
        impl_->file = std::move(shared);
    }
    // Opened once here so that a document that cannot be read fails now, and as the first lane.
    auto first = std::make_unique<OpenPdf>(open_pdf(pdf_path, false, RENDER_STORE_BYTES, impl_->file));
    if (!impl_->file)   // open_pdf explained why not, or the file came just now
        throw PdfError(ErrorKind::UnreadablePdf, pdf_path, pdf_path + ": cannot open the file");
    impl_->give_back(std::move(first));
}

void PdfRenderer::check_unchanged() const
{
    if (stamp_of(impl_->path) != impl_->opened)
        throw PdfError(ErrorKind::UnreadablePdf, impl_->path,
                       impl_->path + ": the file changed while it was read");
}

PdfRenderer::~PdfRenderer() = default;

void PdfRenderer::render_pages_each(const std::vector<int>& page_indices, int dpi,
                                    const std::function<void(std::size_t, QImage)>& use,
                                    int max_workers, QSize fit_px)
{
    const float zoom = float(dpi / 72.0);
    const std::int64_t n = std::int64_t(page_indices.size());
    impl_->for_each_position(n, [&](const OpenPdf& pdf, std::int64_t i) {
        const int index = page_indices[std::size_t(i)];
        use(std::size_t(i), render_page(pdf, impl_->path, index, zoom, 0, fit_px));
    }, max_workers);
}

int get_pdf_page_count(const QString& pdf_path)
{
    return open_pdf(pdf_path, true).page_count;
}

std::vector<QImage> render_pdf_thumbnails(const QString& pdf_path, int max_dim)
{
    if (max_dim < 1)
        throw std::invalid_argument("render_pdf_thumbnails: max_dim must be positive");
    // The pages the tree really holds, as the page count says; then one renderer for them all.
    const int n = open_pdf(pdf_path, true).page_count;
    PdfRenderer renderer(pdf_path);
    std::vector<QImage> thumbs(static_cast<std::size_t>(n));
    renderer.impl_->for_each_position(n, [&](const OpenPdf& pdf, std::int64_t i) {
        thumbs[std::size_t(i)] = render_page(pdf, pdf_path, int(i), 1.0f, max_dim);
    }, 8);
    return thumbs;
}

std::vector<QImage> _render_pages_by_indices(const QString& pdf_path,
                                             const std::vector<int>& page_indices, int dpi)
{
    std::vector<QImage> pages(page_indices.size());
    PdfRenderer(pdf_path).render_pages_each(page_indices, dpi, [&](std::size_t i, QImage page) {
        pages[i] = std::move(page);
    });
    return pages;
}

void render_pages_each(const QString& pdf_path, const std::vector<int>& page_indices, int dpi,
                       const std::function<void(std::size_t, QImage)>& use, int max_workers,
                       QSize fit_px)
{
    PdfRenderer(pdf_path).render_pages_each(page_indices, dpi, use, max_workers, fit_px);
}

}  // namespace vantorel
