#include "comm/net/ComPortWatch.h"

#include <gensio/gensio.h>

#include <cstdarg>
#include <utility>

// gensio's headers for writing a gensio of one's own are plain C: no C++ linkage guard, and
// parameters named `typename`. Everything they include is included above, so the word is
// renamed for them alone.
#define typename gensio_type_name
extern "C" {
#include <gensio/gensio_base.h>
#include <gensio/gensio_class.h>
#include <gensio/gensio_ll_gensio.h>
}
#undef typename

namespace ctflash::net {

namespace {

constexpr std::uint8_t Iac = 255, Dont = 254, Do = 253, Wont = 252, Will = 251, Sb = 250, Se = 240;
constexpr std::uint8_t ComPortOption = 44;

// The filter's own data: one per connection, freed with the filter.
struct Watch {
    gensio_filter* filter = nullptr;
    ComPortAnswerScanner scanner;
    std::function<void(ComPortAnswer)> noted;
    bool told = false;  // only the connection's one reading thread at a time touches these
};

Watch& Of(gensio_filter* filter) {
    return *static_cast<Watch*>(gensio_filter_get_user_data(filter));
}

// Bytes from the server: handed up first, then only those the layer above took are scanned.
int FromServer(gensio_filter* filter, gensio_ll_filter_data_handler handler, void* cbData,
               gensiods* rcount, unsigned char* buf, gensiods buflen, const char* const* aux) {
    gensiods taken = 0;
    const int err = handler(cbData, &taken, buf, buflen, aux);
    if (err) return err;
    if (rcount) *rcount = taken;
    Watch& watch = Of(filter);
    if (!watch.told) {
        const ComPortAnswer answer = watch.scanner.Feed(buf, taken);
        if (answer != ComPortAnswer::None) {
            watch.told = true;
            watch.noted(answer);
        }
    }
    return 0;
}

int ToServer(gensio_ul_filter_data_handler handler, void* cbData, gensiods* rcount,
             const gensio_sg* sg, gensiods sglen, const char* const* aux) {
    gensiods count = 0;
    const int err = handler(cbData, &count, sg, sglen, aux);
    if (!err && rcount) *rcount = count;
    return err;
}

int WatchFilter(gensio_filter* filter, int op, void* func, void* data, gensiods* count, void* buf,
                const void* cbuf, gensiods buflen, const char* const* aux) {
    switch (op) {
        case GENSIO_FILTER_FUNC_UL_READ_PENDING:
        case GENSIO_FILTER_FUNC_LL_WRITE_PENDING:
        case GENSIO_FILTER_FUNC_LL_READ_NEEDED:
            return false;  // it holds nothing
        case GENSIO_FILTER_FUNC_CHECK_OPEN_DONE:
        case GENSIO_FILTER_FUNC_TRY_CONNECT:
        case GENSIO_FILTER_FUNC_TRY_DISCONNECT:
        case GENSIO_FILTER_FUNC_SETUP:
        case GENSIO_FILTER_FUNC_CLEANUP:
            return 0;
        case GENSIO_FILTER_FUNC_UL_WRITE_SG:
            return ToServer(reinterpret_cast<gensio_ul_filter_data_handler>(func), data, count,
                            static_cast<const gensio_sg*>(cbuf), buflen,
                            static_cast<const char* const*>(buf));
        case GENSIO_FILTER_FUNC_LL_WRITE:
            return FromServer(filter, reinterpret_cast<gensio_ll_filter_data_handler>(func), data,
                              count, static_cast<unsigned char*>(buf), buflen, aux);
        case GENSIO_FILTER_FUNC_FREE: {
            Watch* watch = &Of(filter);
            gensio_filter_free_data(filter);
            delete watch;
            return 0;
        }
        default:
            return GE_NOTSUP;
    }
}

}  // namespace

ComPortAnswer ComPortAnswerScanner::Feed(const std::uint8_t* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n && answer_ == ComPortAnswer::None; ++i) {
        const std::uint8_t b = bytes[i];
        switch (state_) {
            case State::Data:
                if (b == Iac) state_ = State::Iac;
                break;
            case State::Iac:
                if (b == Will || b == Wont || b == Do || b == Dont) {
                    command_ = b;
                    state_ = State::Command;
                } else {
                    // A doubled 0xFF is a data byte; other commands are two bytes long.
                    state_ = b == Sb ? State::Sub : State::Data;
                }
                break;
            case State::Command:
                if (b == ComPortOption && command_ == Do) answer_ = ComPortAnswer::Do;
                if (b == ComPortOption && command_ == Dont) answer_ = ComPortAnswer::Dont;
                state_ = State::Data;
                break;
            case State::Sub:
                if (b == Iac) state_ = State::SubIac;
                break;
            case State::SubIac:
                state_ = b == Se ? State::Data : State::Sub;
                break;
        }
    }
    return answer_;
}

int WatchComPortAnswer(gensio_os_funcs* os, gensio* child, std::function<void(ComPortAnswer)> noted,
                       gensio** watch) {
    auto* own = new Watch;
    own->noted = std::move(noted);
    own->filter = gensio_filter_alloc_data(os, &WatchFilter, own);
    if (!own->filter) {
        delete own;
        return GE_NOMEM;
    }
    gensio_ll* ll = gensio_gensio_ll_alloc(os, child);
    if (!ll) {
        gensio_filter_free(own->filter);
        return GE_NOMEM;
    }
    // The ll frees the child with itself: a reference of our own keeps it the caller's until
    // the watch is made.
    gensio_ref(child);
    gensio* io = base_gensio_alloc(os, ll, own->filter, child, "ctflash-watch", nullptr, nullptr);
    if (!io) {
        gensio_ll_free(ll);
        gensio_filter_free(own->filter);
        return GE_NOMEM;
    }
    gensio_set_attr_from_child(io, child);
    gensio_free(child);  // the reference taken above; the watch holds the child now
    *watch = io;
    return 0;
}

}  // namespace ctflash::net
