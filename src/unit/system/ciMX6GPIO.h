#pragma once
// The unit's four DIP switches (1 to 4, index 0 to 3). Cleared at
// construction; no hardware is read. Switch 1 is the factory reset,
// switch 2 resets the administrator profile.

class ciMX6GPIO
{
public:
    static constexpr int NUMBER_OF_DIP_SWITCHES = 4;

    ciMX6GPIO() = default;
    bool GetDIPSwitch(int index) const
    {
        return index >= 0 && index < NUMBER_OF_DIP_SWITCHES && mDIPSwitch[index];
    }
    void SetDIPSwitch(int index, bool on)
    {
        if (index >= 0 && index < NUMBER_OF_DIP_SWITCHES)
            mDIPSwitch[index] = on;
    }

private:
    bool mDIPSwitch[NUMBER_OF_DIP_SWITCHES] = {false, false, false, false};
};
