#pragma once
// The player character. Update is one 50 ms tick of the character with everything the world does in it;
// the frame loop may call it any number of times in a row within one frame.

namespace tv {

class Main;

class Char {
public:
    explicit Char(Main& main) : mgr(main) {}
    virtual ~Char() = default;
    Main& mgr;
    virtual void Update() {}
};

}  // namespace tv
