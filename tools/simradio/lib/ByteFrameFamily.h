#pragma once
// The byte-frame radio: answers the three handshakes, the reads (one item for
// every tag asked, from its store of fields), the writes and the save command
// (acknowledged, written values stored by field so that a later read returns
// them). Write and read tags of one field differ; the store maps both.
#include <map>
#include <mutex>

#include "tools/simradio/lib/RadioFamily.h"

class ByteFrameFamily : public IRadioFamily {
public:
    ByteFrameFamily();

    std::string Name() const override { return "byte"; }
    void Consume(Bytes& input, std::vector<RadioExchange>& out) override;
    // A read reply carrying the current channel, as a radio reports a change.
    Bytes UnaskedFrame() override;
    Bytes Damage(const Bytes& reply) override;
    // A read reply whose 16-bit length has bit 11 set as well: 2048 bytes
    // more than the reply holds, still within the receive cache's reach.
    Bytes DamageLength(const Bytes& reply) override;
    // A read reply whose last item claims five bytes more than it holds.
    Bytes DamageItem(const Bytes& reply) override;

    // A field's stored value by its name ("ModelName", "Server_Psw", ...; the
    // write-only calibration value is "InputVoltageCal"); empty when unknown.
    Bytes Field(const std::string& name) const;
    void SetField(const std::string& name, const Bytes& value);
    // The access code of the last third handshake, and how many save commands
    // arrived.
    std::string AccessCode() const;
    int SaveCount() const;

    // The field that a read tag or a write tag stands for; empty when none.
    static std::string ReadField(char tag);
    static std::string WriteField(char tag);

private:
    Bytes Answer(const Bytes& frame);
    Bytes AnswerRead(const Bytes& frame);
    Bytes AnswerWrite(const Bytes& frame);

    mutable std::mutex mutex_;
    std::map<std::string, Bytes> fields_;
    std::string accessCode_;
    int saves_ = 0;
};
