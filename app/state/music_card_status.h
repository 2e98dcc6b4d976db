#pragma once
// The display status of a work that is made, played or failed: the music cards show it and
// the creation intercept page keeps its preview's status in it. Compared by value.

enum class MusicCardStatus { generating = 0, ready = 2, unavailable = 3 };
