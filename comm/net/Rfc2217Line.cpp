/*
 * Sends four line settings without waiting in between, collects the answers together and compares
 * them with what was asked before DTR and RTS are raised. gensio reports each answer through a
 * callback, which stores it under the link's lock in the slot passed with the request. Set judges
 * copies taken under the same lock, so an answer that comes late cannot change a value while it is
 * being checked.
 */
#include "comm/net/Rfc2217Line.h"

#include <gensio/gensio.h>
#include <gensio/sergensio.h>

#include <cerrno>
#include <utility>

#include "comm/net/GensioCallGuard.h"

namespace ctflash::net {

namespace {

bool Fail(PortOpenFailure& why, int err, Message reason) {
    why.err = err;
    why.step = "configure";
    why.reason = std::move(reason);
    return false;
}

// Touches no state, so an answer to the DTR or RTS request may come at any time, even after Set
// has returned.
void Ignore(sergensio*, int, unsigned, void*) {}

}  // namespace

// `answer` is the slot given with the request. It carries its own link because this static
// callback has no other way to reach the lock.
void Rfc2217Line::Answered(sergensio*, int err, unsigned value, void* answer) {
    auto& a = *static_cast<Answer*>(answer);
    a.link->Update([&a, err, value] {
        a.came = true;
        a.err = err;
        a.value = value;
    });
}

bool Rfc2217Line::Set(GensioLink& link, std::uint32_t baudRate, const Deadline& limit,
                      PortOpenFailure& why) {
    sergensio* sio = link.Serial();
    if (!sio) return Fail(why, EPROTO, TextId::NetNoSerialSide);
    // Clears the answers of an earlier call and fills in the link before the first request, since
    // an answer may come as soon as one is sent.
    baud_ = size_ = parity_ = stop_ = Answer{&link, false, 0, 0};
    int err;
    {
        GensioCallGuard guard;
        err = sergensio_baud(sio, baudRate, &Rfc2217Line::Answered, &baud_);
        // The first error stops the chain, but requests already accepted may still be answered
        // into their slots.
        if (!err) err = sergensio_datasize(sio, 8, &Rfc2217Line::Answered, &size_);
        if (!err)
            err = sergensio_parity(sio, SERGENSIO_PARITY_NONE, &Rfc2217Line::Answered, &parity_);
        if (!err) err = sergensio_stopbits(sio, 1, &Rfc2217Line::Answered, &stop_);
    }
    if (err == GE_NOTSUP)
        return Fail(why, EPROTO, TextId::NetNoComPortOption);
    if (err) return Fail(why, EIO, {TextId::NetCannotAskSettings, {gensio_err_to_str(err)}});
    const auto answered = [this] { return baud_.came && size_.came && parity_.came && stop_.came; };
    // This can end with answers missing, so the checks below look for a lost connection first and
    // for missing or failed answers next.
    link.WaitUntil(limit, answered);
    // A copy taken under the link's lock: a late answer may still come in another thread.
    Answer baud, size, parity, stop;
    link.Update([&] {
        baud = baud_;
        size = size_;
        parity = parity_;
        stop = stop_;
    });
    if (link.Gone())
        return Fail(why, ECONNRESET, TextId::NetClosedWhileSetting);
    if (!(baud.came && size.came && parity.came && stop.came) || baud.err || size.err ||
        parity.err || stop.err)
        return Fail(why, ETIMEDOUT, TextId::NetSettingsNotConfirmed);
    // An answer can carry a value other than the one asked for. If 115200 was asked and 9600 came
    // back, the message gets "9600 8N1" and "115200".
    if (baud.value != baudRate || size.value != 8 || parity.value != SERGENSIO_PARITY_NONE ||
        stop.value != 1) {
        // Indexed by gensio's parity value, from 1 for none to 5 for space; 0 and anything above 5
        // show as "?".
        const char* parities = "?NOEMS";
        const char parityLetter = parity.value <= 5 ? parities[parity.value] : '?';
        return Fail(why, EINVAL,
                    {TextId::NetLineSetOtherwise,
                     {std::to_string(baud.value) + " " + std::to_string(size.value) +
                          parityLetter + std::to_string(stop.value),
                      std::to_string(baudRate)}});
    }
    {
        GensioCallGuard guard;
        sergensio_dtr(sio, SERGENSIO_DTR_ON, &Ignore, nullptr);
        sergensio_rts(sio, SERGENSIO_RTS_ON, &Ignore, nullptr);
    }
    return true;
}

}  // namespace ctflash::net
