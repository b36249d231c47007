#pragma once
#include <cstdint>
#include <string>

namespace tessarin {

// The channel wizard's fields as the user typed and selected them; the wizard window maps its
// controls onto this record and back. Texts are kept exactly as typed. Positions are list
// positions, -1 when nothing is selected.
struct WizardFields {
    std::string channelName;   // ChannelName_Edit
    std::string groupName;     // GroupNamesCombo
    std::string readInterval;  // ReadInterval_Edit, seconds, user's decimal separator
    std::string responseTime;  // ResponseTime_Edit, ms
    std::string timeOut;       // TimeOut_Edit, ms
    int commType = 0;          // RadioGroup1: 0 "Serial", 1 "TCP/IP"
    std::string comPort;       // COMPort_ComboBox text: serial port name
    std::string node;          // ComboBox1: Ethernet node as a.b.c.d:p
    std::string slaveId;       // SlaveID_Edit
    int function = -1;         // Function_Edit: 0 read coils, 1 holding, 2 input registers
    std::string offset;        // Offset_Edit
    int ioType = -1;           // IOType_ComboBox: 0 S16, 1 U16, 2 L32, 3 UL32, 4 F32
    // ScaleFactor_Edit and ScaleOffset_Edit, user's decimal separator; empty is the factor 1
    // and the offset 0, so an unscaled channel's file holds neither key.
    std::string scaleFactor;
    std::string scaleOffset;
    std::string directory;  // DirectoryListBox1: the log directory
    // Swatches, 0x00BBGGRR; the values a new channel starts with.
    uint32_t channelColour = 0x0000FF;     // ShapeChannel, clRed
    uint32_t backgroundColour = 0x000000;  // ShapeBackground, clBlack
    uint32_t gridColour = 0x008000;        // ShapeGrid, clGreen
    uint32_t axisColour = 0x00FFFF;        // ShapeAxis, clYellow
    int valueFormat = -1;                  // ComboValueFormat: 0 "0" ... 6 "0.000000"
    std::string newFileInterval;           // EditFileInterval, minutes
    std::string newFolderInterval;         // EditFolderInterval, hours
    std::string title;                     // EditTitleName

    bool operator==(const WizardFields&) const = default;
};

}  // namespace tessarin
