/*
 * Plays bursts from script_ to the program as keys, moving the next one into arrived_ when a read
 * finds that empty.
 */
#include "console/scripted_device.h"

void ScriptedDevice::type(std::vector<Key> burst) {
    // next_key reads arrived_.front() right after unpacking a burst, so none may be empty.
    if (!burst.empty()) script_.push_back(std::move(burst));
}

void ScriptedDevice::type_each(const std::vector<Key>& keys) {
    for (const Key& key : keys)
        script_.push_back({key});
}

Key ScriptedDevice::next_key() {
    if (arrived_.empty()) {
        present();
        ++waits;
        if (on_wait) on_wait();
        // Checked after on_wait, which may still type the keys this wait needs.
        if (script_.empty()) throw ScriptExhausted{};
        for (const Key& key : script_.front())
            arrived_.push_back(key);
        script_.pop_front();
    }
    Key key = arrived_.front();
    arrived_.pop_front();
    return key;
}

void ScriptedDevice::end_process(int exit_code, ProcessEnd how, std::string_view report) {
    present();
    throw ProcessEnded{exit_code, how, std::string(report)};
}
