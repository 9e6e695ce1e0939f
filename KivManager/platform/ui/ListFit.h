#pragma once

class QComboBox;

// A list keeps the least width Qt gave it when it was first laid out: a list
// filled later (once a controller tells what it takes) may then show its
// item cut at its window's least size. This gives the list the least width
// its widest item needs; call it after the items change. The list's popup
// is not built for this: it waits until the user first opens the list.
void fitListToItems(QComboBox* list);
