#pragma once

#include <QtGlobal>

#include <cstddef>
#include <utility>
#include <vector>

// Owning list of plain records: the list holds the values, clearing or destroying it frees them.
// Add returns the new index; Items/setItem/Count give indexed access as the rest of the program expects.
template <typename T>
class RecordList {
public:
    using value_type = T;
    using iterator = typename std::vector<T>::iterator;
    using const_iterator = typename std::vector<T>::const_iterator;

    RecordList() = default;
    explicit RecordList(std::vector<T> items) : m_items(std::move(items)) {}

    int Add(T value)
    {
        m_items.push_back(std::move(value));
        return int(m_items.size()) - 1;
    }
    const T& Items(int index) const { return m_items.at(std::size_t(index)); }
    T& Items(int index) { return m_items.at(std::size_t(index)); }
    void setItem(int index, T value) { m_items.at(std::size_t(index)) = std::move(value); }
    int Count() const { return int(m_items.size()); }

    const T& operator[](int index) const { return m_items[std::size_t(index)]; }
    T& operator[](int index) { return m_items[std::size_t(index)]; }
    bool isEmpty() const { return m_items.empty(); }
    void clear() { m_items.clear(); }
    void reserve(std::size_t n) { m_items.reserve(n); }

    iterator begin() { return m_items.begin(); }
    iterator end() { return m_items.end(); }
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }

    const std::vector<T>& items() const { return m_items; }
    std::vector<T>& items() { return m_items; }
    std::vector<T> takeItems() { return std::exchange(m_items, {}); }

private:
    std::vector<T> m_items;
};
