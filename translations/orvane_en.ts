<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>CCameraWnd</name>
    <message>
        <source>摄像头初始化中...</source>
        <translation>Starting the camera...</translation>
    </message>
    <message>
        <source>摄像头被占用</source>
        <translation>The camera is in use</translation>
    </message>
    <message>
        <source>摄像头打开失败(0x%1</source>
        <translation>The camera cannot be opened (0x%1)</translation>
    </message>
</context>
<context>
    <name>CFileList</name>
    <message>
        <source>确定要删除该文件吗？
文件将移到回收站。</source>
        <translation>Delete this file?
It will be moved to the trash.</translation>
    </message>
    <message>
        <source>确定要删除该文件吗？
这里没有回收站，文件将被永久删除。</source>
        <translation>Delete this file?
There is no trash here: the file will be deleted for good.</translation>
    </message>
    <message>
        <source>删除文件失败！请确定文件未使用后重试。</source>
        <translation>The file cannot be deleted! Make sure it is not in use and try again.</translation>
    </message>
    <message>
        <source>%1  正在保存 %2%</source>
        <translation>%1  saving %2%</translation>
    </message>
</context>
<context>
    <name>CFloatWnd</name>
    <message>
        <source>取消自动隐藏</source>
        <translation>Stop hiding automatically</translation>
    </message>
    <message>
        <source>自动隐藏</source>
        <translation>Hide automatically</translation>
    </message>
    <message>
        <source>暂停录制</source>
        <translation>Pause recording</translation>
    </message>
    <message>
        <source>继续录制</source>
        <translation>Resume recording</translation>
    </message>
</context>
<context>
    <name>CHotKeyEditor</name>
    <message>
        <source>无</source>
        <translation>None</translation>
    </message>
    <message>
        <source>此桌面的热键由桌面分配，请在桌面的设置中更改。</source>
        <translation>This desktop assigns the hot keys: change them in the desktop&apos;s settings.</translation>
    </message>
    <message>
        <source>已打开桌面的快捷键设置，请在那里更改热键。</source>
        <translation>The desktop&apos;s shortcut settings are open: change the hot key there.</translation>
    </message>
    <message>
        <source>桌面分配：%1</source>
        <translation>Set by the desktop: %1</translation>
    </message>
</context>
<context>
    <name>CMainWnd</name>
    <message>
        <source>初始化网络失败</source>
        <translation>The network cannot be started</translation>
    </message>
</context>
<context>
    <name>CModePanel</name>
    <message>
        <source>系统声音</source>
        <translation>System sound</translation>
    </message>
    <message>
        <source>桌面的默认输出，现在是 %1</source>
        <translation>What the desktop plays through its default output, now %1</translation>
    </message>
    <message>
        <source>%1（未连接）</source>
        <translation>%1 (not connected)</translation>
    </message>
    <message>
        <source>扬声器 %1</source>
        <translation>Speaker %1</translation>
    </message>
    <message>
        <source>麦克风 %1</source>
        <translation>Microphone %1</translation>
    </message>
    <message>
        <source>0至100, 录制该麦克风音量</source>
        <translation>0 to 100: how loud this microphone is recorded</translation>
    </message>
</context>
<context>
    <name>CRecordArea</name>
    <message>
        <source>扬声器“%1”未连接，不能录制。
请连接它，或者取消勾选。</source>
        <translation>The speaker “%1” is not connected, so the recording cannot start.
Connect it, or untick it.</translation>
    </message>
    <message>
        <source>麦克风“%1”未连接，不能录制。
请连接它，或者取消勾选。</source>
        <translation>The microphone “%1” is not connected, so the recording cannot start.
Connect it, or untick it.</translation>
    </message>
    <message>
        <source>选择的录制内容不对！</source>
        <translation>Nothing is selected to record!</translation>
    </message>
    <message>
        <source>创建录制创建浮动窗口失败！</source>
        <translation>The floating bar cannot be created!</translation>
    </message>
    <message>
        <source>创建准备录制线程失败！</source>
        <translation>The recording cannot be prepared!</translation>
    </message>
    <message>
        <source>准备录制失败！ 请查看日志以确定错误原因。</source>
        <translation>The recording cannot be prepared! The log says why.</translation>
    </message>
    <message>
        <source>磁盘空间不足，录制已停止。
%1</source>
        <translation>The disk is full: the recording has stopped.
%1</translation>
    </message>
    <message>
        <source>声音服务已断开，录制已停止。
%1</source>
        <translation>The sound server went away: the recording has stopped.
%1</translation>
    </message>
    <message>
        <source>摄像头已断开，录制已停止。
%1</source>
        <translation>The camera went away: the recording has stopped.
%1</translation>
    </message>
    <message>
        <source>与显示服务器的连接已断开，录制已停止。
%1</source>
        <translation>The display connection was lost: the recording has stopped.
%1</translation>
    </message>
    <message>
        <source>录制的显示器已断开，录制已停止。
%1</source>
        <translation>The recorded monitor was disconnected: the recording has stopped.
%1</translation>
    </message>
    <message>
        <source>写入录制文件失败，录制已停止。
%1</source>
        <translation>The recording cannot be written: it has stopped.
%1</translation>
    </message>
    <message>
        <source>磁盘空间不足！
%1</source>
        <translation>Not enough disk space!
%1</translation>
    </message>
    <message>
        <source>启动录制失败！ 请查看日志以确定错误原因。</source>
        <translation>The recording cannot be started! The log says why.</translation>
    </message>
    <message>
        <source>全屏</source>
        <translation>Full screen</translation>
    </message>
    <message>
        <source>切换到区域</source>
        <translation>Use region</translation>
    </message>
    <message>
        <source>全屏录制模式</source>
        <translation>Recording the full screen</translation>
    </message>
    <message>
        <source>区域</source>
        <translation>Region</translation>
    </message>
    <message>
        <source>切换到全屏</source>
        <translation>Use full screen</translation>
    </message>
    <message>
        <source>点击选择需要录制的屏幕区域</source>
        <translation>Click to choose the part of the screen to record</translation>
    </message>
    <message>
        <source>暂停录制</source>
        <translation>Pause recording</translation>
    </message>
    <message>
        <source>继续录制</source>
        <translation>Resume recording</translation>
    </message>
    <message>
        <source>停止录制</source>
        <translation>Stop recording</translation>
    </message>
    <message>
        <source>开始录制</source>
        <translation>Start recording</translation>
    </message>
    <message>
        <source>桌面拒绝了共享屏幕，无法录制屏幕。请在桌面的询问中允许共享。</source>
        <translation>The desktop refused to share the screen, so it cannot be recorded. Allow sharing when the desktop asks.</translation>
    </message>
</context>
<context>
    <name>CScreenChooser</name>
    <message>
        <source>全屏录制的显示器</source>
        <translation>The monitor full screen records</translation>
    </message>
    <message>
        <source>所有显示器  %1</source>
        <translation>All monitors  %1</translation>
    </message>
    <message>
        <source>（主显示器）</source>
        <translation> (primary)</translation>
    </message>
</context>
<context>
    <name>CSelRgnWnd</name>
    <message>
        <source>Wayland 桌面上无法选择窗口：单击选择整个屏幕，拖动选择一个区域。</source>
        <translation>Windows cannot be picked on a Wayland desktop: click to select the whole screen, or drag to select an area.</translation>
    </message>
</context>
<context>
    <name>CSettingArea</name>
    <message>
        <source>选择录制文件存储目录</source>
        <translation>Choose the folder for recordings</translation>
    </message>
    <message>
        <source>隐藏主窗口</source>
        <translation>Hide the main window</translation>
    </message>
    <message>
        <source>退出程序</source>
        <translation>Quit</translation>
    </message>
</context>
<context>
    <name>CVideoPanel</name>
    <message>
        <source>
如果找不到摄像头窗口了, 请选中摄像头后,
按下Ctrl+Alt点击左边的标签来回切换几次</source>
        <translation>
Cannot find the camera window? Select the camera,
then click the tabs on the left a few times with Ctrl+Alt held</translation>
    </message>
    <message>
        <source>摄像头 %1</source>
        <translation>Camera %1</translation>
    </message>
    <message>
        <source>
未连接</source>
        <translation>
Not connected</translation>
    </message>
</context>
<context>
    <name>CWindowWnd</name>
    <message>
        <source>最小化</source>
        <translation>Minimize</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>DesktopNotifier</name>
    <message>
        <source>录制失败</source>
        <translation>Recording failed</translation>
    </message>
    <message>
        <source>录制完成</source>
        <translation>Recording finished</translation>
    </message>
    <message>
        <source>在文件夹中显示</source>
        <translation>Show in folder</translation>
    </message>
</context>
<context>
    <name>HotKeyText</name>
    <message>
        <source>热键: </source>
        <translation>Hot key: </translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>无法启动 %1。

%2</source>
        <translation>%1 cannot start.

%2</translation>
    </message>
</context>
<context>
    <name>skin</name>
    <message>
        <source>最小化</source>
        <translation>Minimize</translation>
    </message>
    <message>
        <source>退出程序</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>录屏</source>
        <translation>Screen</translation>
    </message>
    <message>
        <source>录音</source>
        <translation>Sound</translation>
    </message>
    <message>
        <source>摄像头</source>
        <translation>Camera</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>录制桌面</source>
        <translation>Record the screen</translation>
    </message>
    <message>
        <source>录制声音</source>
        <translation>Record sound</translation>
    </message>
    <message>
        <source>录制摄像头</source>
        <translation>Record a camera</translation>
    </message>
    <message>
        <source>视频质量</source>
        <translation>Video quality</translation>
    </message>
    <message>
        <source>音频质量</source>
        <translation>Audio quality</translation>
    </message>
    <message>
        <source>1至100, 越大画面越清晰</source>
        <translation>1 to 100: the higher, the sharper the picture</translation>
    </message>
    <message>
        <source>1至100, 越大声音越清晰</source>
        <translation>1 to 100: the higher, the clearer the sound</translation>
    </message>
    <message>
        <source>扬声器 1</source>
        <translation>Speaker 1</translation>
    </message>
    <message>
        <source>麦克风 1</source>
        <translation>Microphone 1</translation>
    </message>
    <message>
        <source>摄像头 1</source>
        <translation>Camera 1</translation>
    </message>
    <message>
        <source>0至100, 录制该扬声器音量</source>
        <translation>0 to 100: how loud this speaker is recorded</translation>
    </message>
    <message>
        <source>0至100, 录制该麦克风音量</source>
        <translation>0 to 100: how loud this microphone is recorded</translation>
    </message>
    <message>
        <source>更多扬声器</source>
        <translation>More speakers</translation>
    </message>
    <message>
        <source>更多麦克风</source>
        <translation>More microphones</translation>
    </message>
    <message>
        <source>更多摄像头</source>
        <translation>More cameras</translation>
    </message>
    <message>
        <source>全屏录制模式</source>
        <translation>Recording the full screen</translation>
    </message>
    <message>
        <source>全屏</source>
        <translation>Full screen</translation>
    </message>
    <message>
        <source>切换到区域</source>
        <translation>Use region</translation>
    </message>
    <message>
        <source>暂停录制</source>
        <translation>Pause recording</translation>
    </message>
    <message>
        <source>开始录制</source>
        <translation>Start recording</translation>
    </message>
    <message>
        <source>录制的文件</source>
        <translation>Recordings</translation>
    </message>
    <message>
        <source>输出目录：</source>
        <translation>Save to:</translation>
    </message>
    <message>
        <source>浏览(B)...</source>
        <translation>Browse...</translation>
    </message>
    <message>
        <source>录屏帧率：</source>
        <translation>Frame rate:</translation>
    </message>
    <message>
        <source>帧 / 秒</source>
        <translation>fps</translation>
    </message>
    <message>
        <source>录制鼠标</source>
        <translation>Record pointer</translation>
    </message>
    <message>
        <source>恒定帧率</source>
        <translation>Constant frame rate</translation>
    </message>
    <message>
        <source>每一帧的时间都写入画面，画面没有变化时重复上一帧：视频编辑软件按时间对齐画面，文件几乎不变大。硬件编码器（VA-API、NVENC）的视频不能这样补帧时，仍只在画面变化时写入，日志会说明</source>
        <translation>A picture for every frame, the one before repeated where nothing changed: video editors place the pictures at their times, and the file grows by almost nothing. Where a hardware encoder (VA-API, NVENC) writes a stream that cannot take them, its pictures are still written only when the screen changes, and the log says so</translation>
    </message>
    <message>
        <source>快捷键：</source>
        <translation>Hot keys:</translation>
    </message>
    <message>
        <source>开始/停止录制</source>
        <translation>Start/stop</translation>
    </message>
    <message>
        <source>暂停/继续录制</source>
        <translation>Pause/resume</translation>
    </message>
    <message>
        <source>选择屏幕录制区域</source>
        <translation>Select region</translation>
    </message>
    <message>
        <source>显示/隐藏主窗口</source>
        <translation>Show/hide window</translation>
    </message>
    <message>
        <source>红色边框表示该热键不可用</source>
        <translation>A red border means this hot key cannot be used</translation>
    </message>
    <message>
        <source>启动：</source>
        <translation>Start-up:</translation>
    </message>
    <message>
        <source>开机时自动启动</source>
        <translation>Start at login</translation>
    </message>
    <message>
        <source>启动时自动录制</source>
        <translation>Record at start</translation>
    </message>
    <message>
        <source>录制：</source>
        <translation>Recording:</translation>
    </message>
    <message>
        <source>开始录制前倒计时</source>
        <translation>Count down first</translation>
    </message>
    <message>
        <source>秒</source>
        <translation>sec</translation>
    </message>
    <message>
        <source>录制时隐藏悬浮窗口</source>
        <translation>Hide floating bar</translation>
    </message>
    <message>
        <source>录屏时隐藏区域选择窗口</source>
        <translation>Hide region frame</translation>
    </message>
    <message>
        <source>声音：</source>
        <translation>Sound:</translation>
    </message>
    <message>
        <source>每个声音设备另存一条音轨</source>
        <translation>A sound track per device</translation>
    </message>
    <message>
        <source>混音之外，每个扬声器和麦克风各有一条以其命名的音轨，便于视频编辑</source>
        <translation>Besides the mixed sound, every speaker and microphone gets a track of its own, named after it, for video editors</translation>
    </message>
    <message>
        <source>关闭按钮：</source>
        <translation>Close button:</translation>
    </message>
    <message>
        <source>隐藏主窗口</source>
        <translation>Hide window</translation>
    </message>
    <message>
        <source>继续录制</source>
        <translation>Resume recording</translation>
    </message>
    <message>
        <source>停止录制</source>
        <translation>Stop recording</translation>
    </message>
    <message>
        <source>显示主窗口</source>
        <translation>Show the main window</translation>
    </message>
    <message>
        <source>自动隐藏</source>
        <translation>Hide automatically</translation>
    </message>
    <message>
        <source>播放该文件</source>
        <translation>Play this file</translation>
    </message>
    <message>
        <source>打开文件所在目录</source>
        <translation>Show in folder</translation>
    </message>
    <message>
        <source>删除该文件</source>
        <translation>Delete this file</translation>
    </message>
    <message>
        <source>此桌面不提供全局热键，请用浮动窗口或托盘图标控制录制。</source>
        <translation>This desktop offers no global hot keys: control the recording from the floating bar or the tray icon.</translation>
    </message>
</context>
<context>
    <name>tray</name>
    <message>
        <source>显示主窗口</source>
        <translation>Show the window</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>即将开始录制</source>
        <translation>About to record</translation>
    </message>
    <message>
        <source>正在录制</source>
        <translation>Recording</translation>
    </message>
    <message>
        <source>录制已暂停</source>
        <translation>Recording paused</translation>
    </message>
    <message>
        <source>未在录制</source>
        <translation>Not recording</translation>
    </message>
    <message>
        <source>开始录制</source>
        <translation>Start recording</translation>
    </message>
    <message>
        <source>停止录制</source>
        <translation>Stop recording</translation>
    </message>
    <message>
        <source>继续录制</source>
        <translation>Resume recording</translation>
    </message>
    <message>
        <source>暂停录制</source>
        <translation>Pause recording</translation>
    </message>
</context>
</TS>
