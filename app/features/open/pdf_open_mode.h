#pragma once

#include "core/api/file_entry.h"

#include <QCoroTask>

#include <functional>

namespace kestrova {

// How the PDF viewer gets a NAS PDF: downloaded whole through the open cache,
// or read block by block as the renderer needs it.
enum class PdfOpenMode { whole, stream };

// Whole files only in this build (PDFs open in installed applications); the
// viewer's questions whether a copy is kept and whether the renderer streams
// are not asked.
inline QCoro::Task<PdfOpenMode> pdfOpenMode(FileEntry, std::function<QCoro::Task<bool>()> /*hasKeptCopy*/,
                                            std::function<QCoro::Task<bool>()> /*streamSupported*/)
{
    co_return PdfOpenMode::whole;
}

} // namespace kestrova
