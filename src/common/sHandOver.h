#pragma once
// A value handed to another thread as the argument of a queued signal.
//
// Qt makes a queued argument's copy on the sender's thread (through
// QMetaType) and the receiver's thread reads that copy once Qt's event
// queue has passed it over. The queue's mutex lives in Qt, which is not
// built for thread checkers, so to ThreadSanitizer the hand-over of a list,
// vector or record whose copy is compiled into our code looked like a race,
// and only a suppression naming Qt's copy could silence it - a suppression
// that also hid a member copied there while another thread assigned it. This record carries a hand-over edge of its
// own instead: every record, the queued copy included, publishes itself
// with a release store once made, and whatever reads the value it holds (a
// copy, Value(), the destructor) first makes the matching acquire load.
// The hand-over needs no suppression.
//
// The value is copied in where the record is made, by the sender's own code
// (the constructor takes it by value), never inside Qt: a member read there
// while another thread assigns it is reported like any race of ours. A
// record is never assigned, only made and handed over; it converts to the
// value it holds, so slots and lambdas taking the value itself connect to a
// signal of the record unchanged.
//
// Each hand-over gets a type of its own derived from this one (inheriting
// the constructors), declared with Q_DECLARE_METATYPE.

#include <atomic>
#include <utility>

template <typename T>
class sHandOver
{
public:
    sHandOver() { Publish(); }
    explicit sHandOver(T value)
        : mValue(std::move(value))
    {
        Publish();
    }
    sHandOver(const sHandOver& other)
        : mValue(other.Value())
    {
        Publish();
    }
    sHandOver& operator=(const sHandOver&) = delete;
    ~sHandOver() { Acquire(); }

    const T& Value() const
    {
        Acquire();
        return mValue;
    }
    operator const T&() const { return Value(); }

private:
    void Publish() { mPublished.store(true, std::memory_order_release); }
    void Acquire() const { (void)mPublished.load(std::memory_order_acquire); }

    T mValue;
    std::atomic<bool> mPublished{false};
};
