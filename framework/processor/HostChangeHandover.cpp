// Host parameters <-> state tree: binding, the hand-over of host writes into the
// tree, change gestures for tree-side edits and the timer tick that drives both.

#include "framework/processor/HostParam.h"
#include "framework/processor/HostParamChangeRecord.h"
#include "framework/processor/PluginProcessor.h"

#include <algorithm>

namespace tesk
{
HostParam* PluginProcessor::setupHostParam (juce::ValueTree tree, juce::Identifier propertyId, const ParameterRange* range,
                                            juce::String name, juce::String shortName, int index)
{
    if (index < 0 || index >= (int) hostParams.size())
        return nullptr;

    auto* param = hostParams[(size_t) index];
    const auto defaultValue = (float) static_cast<double> (tree.getProperty (propertyId));
    param->attach (this, tree, propertyId, range, name, shortName, defaultValue, index);
    return param;
}

void PluginProcessor::hostParamChangedFromTree (int index, float normalisedValue)
{
    if ((unsigned) index >= (unsigned) hostParams.size())
        return;

    auto* param = hostParams[(size_t) index];

    if (! isStartupFinished() || presetLoading.load())
    {
        param->sendValueChangedMessageToListeners (normalisedValue);
        return;
    }

    if (! changeRecord->isGestureOpen (index))
    {
        const juce::ScopedLock sl (changeRecord->gestureLock);
        if (changeRecord->insertOpenGesture (index))
            param->beginChangeGesture();
    }

    lastTreeChangeTime.store (timerClock.load());
    param->sendValueChangedMessageToListeners (normalisedValue);
}

bool PluginProcessor::mayWriteTreeHere() noexcept
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->currentThreadHasLockedMessageManager();
}

void PluginProcessor::pushHostParameterChangesToPluginData (bool async)
{
    if (! changeRecord->changesPending.load (std::memory_order_acquire))
        return;

    // JUCE's tree is not thread-safe: its listener lists and property arrays may only be
    // changed by one thread, the message thread (the timer writes the tree there too).
    // Any other caller, the audio thread of an offline render included, posts the
    // hand-over instead. A post that cannot be delivered changes nothing: the marks stay
    // for the next hand-over.
    if (async || ! mayWriteTreeHere())
    {
        auto* mm = juce::MessageManager::getInstanceWithoutCreating();
        if (mm != nullptr && ! mm->hasStopMessageBeenSent())
            asyncHandOver.triggerAsyncUpdate(); // at most one pending post
        return;
    }

    // Only one hand-over at a time, though all run on the message thread or under its
    // lock: a tree listener could start another from inside this one.
    bool expected = false;
    if (! handOverClaimed.compare_exchange_strong (expected, true, std::memory_order_acq_rel))
        return;

    writePendingChangesToTree();
    handOverClaimed.store (false, std::memory_order_release);
}

void PluginProcessor::AsyncHandOver::handleAsyncUpdate()
{
    owner.pushHostParameterChangesToPluginData (false);
}

void PluginProcessor::writePendingChangesToTree()
{
    // Cleared before the marks are collected: a host write that comes in meanwhile sets
    // it again, so its value is taken here or by the next hand-over. No lock is held
    // while the tree is written, so tree listeners may take any lock.
    changeRecord->changesPending.store (false, std::memory_order_seq_cst);

    for (auto* p : hostParams)
    {
        if (! p->handOverPending.exchange (false, std::memory_order_acq_rel) || ! p->tree.isValid())
            continue;

        p->updatingFromHost.store (true);
        p->tree.setProperty (p->propertyId, (double) p->value.load (std::memory_order_relaxed), nullptr);
        p->updatingFromHost.store (false);
    }
}

void PluginProcessor::setProcessingLatency (int samples) noexcept
{
    processingLatency.store (std::max (samples, 0), std::memory_order_release);

    // Telling the host takes JUCE's listener lock and, in most plug-in formats, posts a
    // message: never from the audio thread, which leaves it to the timer. On the message
    // thread (a host that renders there cannot run the timer meanwhile) the host is told
    // at once. Which thread this is, is told by comparing thread ids: JUCE's own check
    // (MessageManager::isThisTheMessageThread) locks a mutex.
    if (juce::Thread::getCurrentThreadId() == messageThread.load (std::memory_order_relaxed))
        announceLatencyToHost();
}

void PluginProcessor::announceLatencyToHost()
{
    const int latency = processingLatency.load (std::memory_order_acquire);
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

void PluginProcessor::endAllGestures()
{
    auto& record = *changeRecord;
    while (record.openGestureCount.load() > 0)
    {
        const juce::ScopedLock sl (record.gestureLock);
        for (auto i : record.openGestures)
            if (i >= 0 && i < (int) hostParams.size())
                hostParams[(size_t) i]->endChangeGesture();
        record.clearOpenGestures();
    }
}

void PluginProcessor::timerTick()
{
    // A latency the audio thread has set since the last tick reaches the host from here.
    announceLatencyToHost();

    if (presetLoading.load())
        return;

    pushHostParameterChangesToPluginData (false);

    // The host's own switch moved the plug-in's bypass parameter on the audio thread; the
    // host hears of it from here.
    if (hostSwitchToAnnounce.exchange (false, std::memory_order_acq_rel))
        if (auto* own = getOwnBypassParameter())
            own->sendValueChangedMessageToListeners (own->getValue());

    if (changeRecord->openGestureCount.load() > 0
        && ! juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown()
        && timerClock.load() - lastTreeChangeTime.load() >= 0.1)
    {
        endAllGestures();
    }

    if (programChanged.exchange (false))
        updateHostDisplay (ChangeDetails().withProgramChanged (true));
}
} // namespace tesk
