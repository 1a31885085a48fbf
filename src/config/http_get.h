#pragma once

namespace vexor {

// Kept for the shape of its owners only: nothing on this platform fetches pages
// through it, so it holds no handles and its destructor has nothing to release.
class HttpGet {
public:
    HttpGet() = default;
    virtual ~HttpGet();
    HttpGet(const HttpGet&) = delete;
    HttpGet& operator=(const HttpGet&) = delete;
};

}  // namespace vexor
