#pragma once

// Instance indexes change when an earlier instance leaves the process. What
// the editor keeps of them across a gesture follows these rules.

// An index after instance `removed` has left: -1 when it was that instance,
// one lower when it came after it.
constexpr int index_after_removal (int index, int removed) noexcept
{
    return index == removed ? -1 : index > removed ? index - 1 : index;
}

// Something of the editor that holds instance indexes through a gesture (a
// press that remembers the selection it began on). It registers with the
// hub, and the registry's removal renumbers it with the hub's selection.
class Instance_Index_Holder
{
public:
    virtual ~Instance_Index_Holder() = default;
    virtual void instance_removed (int removed) = 0;
};
