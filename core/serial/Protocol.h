#pragma once
// The serial library's frame object: data, attributes, frame state and the
// signal code of a frame the library reports by itself.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/serial/DeviceUnit.h"
#include "core/serial/ExchangeRecord.h"

class protocol {
public:
    enum FrameState { kIdle = 0, kHeadFound = 1, kComplete = 2 };

    protocol(const unsigned char* data, int offset, int length, const _serialagreementcluster* attributes);
    explicit protocol(int capacity);
    virtual ~protocol();
    protocol(const protocol& other);
    protocol& operator=(const protocol& other);

    unsigned char* getData() { return data_.data(); }
    const unsigned char* getData() const { return data_.data(); }
    int getLength() const { return static_cast<int>(data_.size()); }

    const _serialagreementcluster* GetAttribute() const { return &attributes_; }
    _serialagreementcluster* GetAttribute() { return &attributes_; }
    void SetAttribute(const _serialagreementcluster* attributes);

    int getFrameState() const { return state_; }
    void setFrameState(int state) { state_ = state; }

    // append false starts the frame's data afresh; true appends. The frame grows
    // as needed.
    void LoadData(const unsigned char* data, int offset, int length, bool append);
    void PurgeData();

    unsigned GetSignalCode() const { return signal_; }
    void SetSignalCode(unsigned code) { signal_ = code; }

    // What the link found around this request and its answer when the
    // submit ended (set on the request, and on its reply).
    const ExchangeRecord& GetExchangeRecord() const { return exchange_; }
    void SetExchangeRecord(const ExchangeRecord& record) { exchange_ = record; }

    // A printable form for the log: the bytes in hexadecimal, secrets masked by
    // the masker the device layer installs. Answers the number of characters
    // written (always zero-terminated when size > 0).
    int ToString(char* buffer, int size) const;

    // Replaces, in a copy of the frame's bytes, whatever must not reach a log
    // (a password field). Installed once by the device layer.
    using LogMasker = std::function<void(std::vector<unsigned char>& bytes)>;
    static void SetLogMasker(LogMasker masker);
    static void MaskForLog(std::vector<unsigned char>& bytes);
    // Received bytes for a log line: masked as above, then each as "%02X ".
    static std::string HexForLog(std::vector<unsigned char> bytes);

private:
    std::vector<unsigned char> data_;
    _serialagreementcluster attributes_;
    int state_ = kIdle;
    unsigned signal_ = 0;
    ExchangeRecord exchange_;
};

// Bytes as text, each as "%02X " (nothing masked).
std::string HexBytes(const unsigned char* bytes, std::size_t count);
