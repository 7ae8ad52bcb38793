// The fake server's in-memory data: people, tasks with their comments and
// time logs. Seeded with believable fixtures; every backend gets its own copy.
import type { ServerTaskComment, TaskPriority, TaskStatus, TaskType, WeatherSnapshot } from "../../web/contract/tasks";

export interface Person {
  id: string;
  name: string;
}

export interface StoredTimeLog {
  id: string;
  userId: string;
  minutes: number | null;
  description: string | null;
  startedAt: Date;
  isRunning: boolean;
}

export interface StoredTask {
  id: string;
  title: string;
  description: string | null;
  status: TaskStatus;
  priority: TaskPriority;
  taskType: TaskType;
  dueDate: Date | null;
  customerName: string | null;
  projectId: string | null;
  projectName: string | null;
  projectIsHouse: boolean;
  assignedTo: string | null;
  parentTaskId: string | null;
  currentVersionId: string | null;
  currentVersionSubmittedBy: string | null;
  estimatedMinutes: number | null;
  locationName: string | null;
  locationLat: string | null;
  locationLng: string | null;
  weatherSnapshot: WeatherSnapshot | null;
  weatherSnapshotAt: Date | null;
  comments: ServerTaskComment[];
  timeLogs: StoredTimeLog[];
}

export interface Store {
  now: () => number;
  people: Person[];
  tasks: StoredTask[];
  nextId(prefix: string): string;
  findTask(id: string): StoredTask | undefined;
  personName(id: string | null): string | null;
}

const DAY = 24 * 60 * 60 * 1000;

export const people: Person[] = [
  { id: "usr_ayse", name: "Ayşe Yılmaz" },
  { id: "usr_mehmet", name: "Mehmet Demir" },
  { id: "usr_zeynep", name: "Zeynep Kaya" },
  { id: "usr_can", name: "Can Öztürk" },
];

// A day relative to today, at the given hour (local time of the server).
function day(now: number, offset: number, hour = 10): Date {
  const date = new Date(now + offset * DAY);
  date.setHours(hour, 0, 0, 0);
  return date;
}

function task(fields: Partial<StoredTask> & Pick<StoredTask, "id" | "title" | "status" | "taskType">): StoredTask {
  return {
    description: null,
    priority: "medium",
    dueDate: null,
    customerName: null,
    projectId: null,
    projectName: null,
    projectIsHouse: false,
    assignedTo: null,
    parentTaskId: null,
    currentVersionId: null,
    currentVersionSubmittedBy: null,
    estimatedMinutes: null,
    locationName: null,
    locationLat: null,
    locationLng: null,
    weatherSnapshot: null,
    weatherSnapshotAt: null,
    comments: [],
    timeLogs: [],
    ...fields,
  };
}

function seedTasks(now: number): StoredTask[] {
  return [
    task({
      id: "tsk_201",
      title: "Moda Kafe tanıtım çekimi",
      description: "Mekân içi ve dış cephe, ürün yakın planları.",
      status: "wrapped",
      taskType: "shoot",
      priority: "high",
      dueDate: day(now, -1),
      customerName: "Moda Kafe",
      projectId: "prj_11",
      projectName: "Moda Kafe Lansman",
      assignedTo: "usr_ayse",
      locationName: "Moda, Kadıköy",
      locationLat: "40.9869",
      locationLng: "29.0262",
      comments: [
        {
          id: "cmt_1",
          comment: "Çekim tamamlandı, iki kart dolu. Yarın aktarım yapılacak.",
          audience: "internal",
          createdAt: day(now, -1, 18),
          userName: "Ayşe Yılmaz",
        },
      ],
    }),
    task({
      id: "tsk_202",
      title: "Bosphorus Otel drone çekimi",
      status: "wrapped",
      taskType: "field_work",
      dueDate: day(now, -2),
      customerName: "Bosphorus Otel",
      projectId: "prj_12",
      projectName: "Otel Sezon Açılışı",
      assignedTo: "usr_mehmet",
      locationName: "Bebek, Beşiktaş",
      locationLat: "41.0766",
      locationLng: "29.0434",
      comments: [
        {
          id: "cmt_2",
          comment: "Rüzgâr öğleden sonra arttı, son uçuş iptal edildi.",
          audience: "internal",
          createdAt: day(now, -2, 17),
          userName: "Mehmet Demir",
        },
        {
          id: "cmt_3",
          comment: "Müşteri gün batımı planlarını özellikle istedi.",
          audience: "partner",
          createdAt: day(now, -2, 19),
          userName: "Zeynep Kaya",
        },
      ],
    }),
    task({
      id: "tsk_203",
      title: "Anadolu Lezzetleri menü fotoğrafları",
      status: "wrapped",
      taskType: "shoot",
      dueDate: day(now, -3),
      customerName: "Anadolu Lezzetleri",
      projectId: "prj_13",
      projectName: "Menü Yenileme",
      assignedTo: "usr_zeynep",
      locationName: "Nişantaşı, Şişli",
    }),
    // No customer on record: only a manual entry can carry its files.
    task({
      id: "tsk_204",
      title: "Ofis ekip fotoğrafı",
      status: "wrapped",
      taskType: "shoot",
      dueDate: day(now, -4),
      projectId: "prj_01",
      projectName: "Ajans İçi",
      projectIsHouse: true,
      assignedTo: "usr_can",
    }),
    task({
      id: "tsk_205",
      title: "Kadıköy sokak röportajları",
      status: "planned",
      taskType: "shoot",
      dueDate: day(now, 3),
      customerName: "Kadıköy Belediyesi",
      projectId: "prj_14",
      projectName: "Semt Sesleri",
      assignedTo: "usr_ayse",
      locationName: "Kadıköy İskele",
      locationLat: "40.9910",
      locationLng: "29.0230",
    }),
    task({
      id: "tsk_206",
      title: "Moda Kafe sezon videosu kurgusu",
      status: "transferred",
      taskType: "shoot",
      dueDate: day(now, -10),
      customerName: "Moda Kafe",
      projectId: "prj_11",
      projectName: "Moda Kafe Lansman",
      assignedTo: "usr_mehmet",
    }),
    task({
      id: "tsk_101",
      title: "Kadıköy çekimi ekipman listesi",
      status: "in_progress",
      taskType: "general",
      priority: "high",
      dueDate: day(now, 1, 17),
      projectId: "prj_14",
      projectName: "Semt Sesleri",
      assignedTo: "usr_ayse",
      estimatedMinutes: 60,
    }),
    task({
      id: "tsk_102",
      title: "Moda Kafe lansman afişi",
      status: "client_review",
      taskType: "design",
      dueDate: day(now, 2, 12),
      customerName: "Moda Kafe",
      projectId: "prj_11",
      projectName: "Moda Kafe Lansman",
      assignedTo: "usr_ayse",
      currentVersionId: "ver_7",
      currentVersionSubmittedBy: "usr_ayse",
      estimatedMinutes: 240,
    }),
    task({
      id: "tsk_103",
      title: "Otel sezon açılışı basın bülteni",
      status: "internal_review",
      taskType: "copywriting",
      priority: "urgent",
      dueDate: day(now, 0, 18),
      customerName: "Bosphorus Otel",
      projectId: "prj_12",
      projectName: "Otel Sezon Açılışı",
      assignedTo: "usr_zeynep",
      currentVersionId: "ver_9",
      currentVersionSubmittedBy: "usr_zeynep",
    }),
    task({
      id: "tsk_104",
      title: "Haftalık içerik planlama toplantısı",
      status: "todo",
      taskType: "meeting",
      priority: "low",
      dueDate: day(now, 1, 9),
      projectId: "prj_01",
      projectName: "Ajans İçi",
      projectIsHouse: true,
      assignedTo: "usr_ayse",
    }),
    task({
      id: "tsk_105",
      title: "Afiş için ürün metinleri",
      status: "todo",
      taskType: "copywriting",
      dueDate: day(now, 1, 15),
      projectId: "prj_11",
      projectName: "Moda Kafe Lansman",
      assignedTo: "usr_ayse",
      parentTaskId: "tsk_101",
    }),
  ];
}

export function createStore(options: { now?: () => number } = {}): Store {
  const now = options.now ?? (() => Date.now());
  const tasks = seedTasks(now());
  let counter = 1000;
  return {
    now,
    people,
    tasks,
    nextId: (prefix) => `${prefix}_${++counter}`,
    findTask: (id) => tasks.find((item) => item.id === id),
    personName: (id) => people.find((person) => person.id === id)?.name ?? null,
  };
}
