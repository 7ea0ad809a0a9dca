#pragma once

namespace vorlexd {
// The status page: one HTML document, no external resource; it reads /status once and follows
// /events.
extern const char* const kStatusPage;
}  // namespace vorlexd
