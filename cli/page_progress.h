// SPDX-License-Identifier: AGPL-3.0-or-later
#pragma once
// Progress of a several-page job on stderr: a bar when stderr is a terminal, "page K/N" lines
// when --progress was given, otherwise nothing.
#include "cli/cli_common.h"

#include <QString>

#include <cstdio>

namespace vantorel {

class PageProgress
{
public:
    PageProgress(int total_pages, bool lines)
        : total_(total_pages), lines_(lines),
          bar_(!lines && cli_stderr_is_terminal())
    {
    }
    ~PageProgress()
    {
        if (bar_ && shown_)
            std::fputc('\n', cli_stderr());
    }
    PageProgress(const PageProgress&) = delete;
    PageProgress& operator=(const PageProgress&) = delete;

    void page_done(int pages_done)
    {
        if (lines_) {
            err_line(QString("page %1/%2").arg(pages_done).arg(total_));
        } else if (bar_) {
            constexpr int WIDTH = 30;
            const int filled = total_ > 0 ? pages_done * WIDTH / total_ : WIDTH;
            const QByteArray bar = QByteArray(filled, '#') + QByteArray(WIDTH - filled, ' ');
            std::fprintf(cli_stderr(), "\r[%s] %d/%d", bar.constData(), pages_done, total_);
            shown_ = true;
        }
    }

private:
    int total_;
    bool lines_;
    bool bar_;
    bool shown_ = false;
};

}  // namespace vantorel
