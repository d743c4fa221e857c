#pragma once
// The unit of work: carries one request (a command script, R = char, or link
// settings, R = _DeviceUnit) to the controller on a thread of its own, reports
// the results as events and deletes itself when the request is done.
//
// Ownership: the unit and the request copy belong to the unit's thread from a
// successful Commit on; the creator must not touch the unit again. The thread
// is detached before the unit deletes itself, so nothing joins it.
#include <exception>
#include <type_traits>

#include "core/affair/CWorkThread.h"
#include "core/affair/IThreadAffair.h"
#include "core/affair/UnitsOfWork.h"
#include "core/controller/IController.h"
#include "core/serial/DeviceUnit.h"
#include "core/serial/Log.h"

template <typename R>
class CCommitAffair : public IThreadAffair, public CWorkThread<CCommitAffair<R>> {
    static_assert(std::is_same_v<R, char> || std::is_same_v<R, _DeviceUnit>,
                  "a unit of work carries a command script or link settings");

public:
    // owner may be null: the results then go to every registered viewer.
    // code is the event number under which Finish reports.
    CCommitAffair(CallBackViewer* owner, int code)
        : CWorkThread<CCommitAffair<R>>(this, &CCommitAffair::Work, "_Commit_affair_"), owner_(owner), code_(code)
    {
    }

    using IThreadAffair::Commit;

    // Takes the heap copy `request` (freed by the unit) and starts the thread.
    // False, with nothing started and the request still the caller's, for a
    // null request or service or when the thread could not be started.
    bool Commit(R* request, IController* service) override
    {
        if (!request || !service) return false;
        request_ = request;
        service_ = service;
        UnitOfWorkStarted();
        bool started = false;
        try {
            started = this->Start();
        } catch (const std::exception&) {
            started = false;
        }
        if (!started) {
            request_ = nullptr;
            service_ = nullptr;
            UnitOfWorkEnded();
            Log("Pelorn", "CCommitAffair::Commit(thread not started)");
            return false;
        }
        // From here on the unit belongs to its thread.
        return true;
    }

    bool Deliver(BroadcastValue value, BroadcastType type) override
    {
        if (owner_) {
            owner_->OnBroadcast(type, value);
            return true;
        }
        if (service_) {
            service_->SendBroadcast(type, value);
            return true;
        }
        return false;
    }

    bool Finish(BroadcastValue value) override { return Deliver(value, static_cast<BroadcastType>(code_)); }

    int GetCode() const { return code_; }
    CallBackViewer* GetOwnerViewer() const { return owner_; }

    // The thread body. Work deletes the unit, so nothing here may touch it
    // afterwards (the base's Run would mark the deleted object stopped).
    void Run() override { this->Runx(); }

    // A unit that was never committed (or whose Commit was refused) belongs
    // to its creator, who may delete it.
    ~CCommitAffair() override = default;

private:
    // Runs the request synchronously on the unit's thread, then frees the
    // request and the unit. A connect may run the data-process worker on this
    // thread until the link is closed; the unit ends after that.
    void Work()
    {
        this->Detach();
        R* request = request_;
        try {
            if constexpr (std::is_same_v<R, char>) {
                service_->Execute(&request, this, true);
            } else {
                service_->ToggleConnection(&request, this, true);
            }
        } catch (...) {
            // A request reports its failures as event values; an exception
            // here is a fault, and it must not take the process down.
            Log("Pelorn", "CCommitAffair::Work(exception)");
        }
        if constexpr (std::is_same_v<R, char>) {
            delete[] request_;
        } else {
            delete request_;
        }
        request_ = nullptr;
        delete this;
        UnitOfWorkEnded();
    }

    CallBackViewer* owner_;
    IController* service_ = nullptr;
    R* request_ = nullptr;
    int code_;
};
